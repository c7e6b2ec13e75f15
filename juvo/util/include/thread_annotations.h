// Lock-discipline annotations that clang's -Wthread-safety checks: which
// mutex guards a member, which locks a function needs or takes. They expand
// to nothing under other compilers.
#ifndef JUVO_UTIL_INCLUDE_THREAD_ANNOTATIONS_H_
#define JUVO_UTIL_INCLUDE_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define JUVO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define JUVO_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) JUVO_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY JUVO_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) JUVO_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) JUVO_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) JUVO_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) JUVO_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) JUVO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) JUVO_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) JUVO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) JUVO_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) JUVO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) JUVO_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) JUVO_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) JUVO_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) JUVO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) JUVO_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) JUVO_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS JUVO_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif  // JUVO_UTIL_INCLUDE_THREAD_ANNOTATIONS_H_
