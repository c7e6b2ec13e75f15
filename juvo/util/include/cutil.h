/* Plain C helpers shared by the base library and the C deliverables: waiting
 * for a descriptor, bounded string operations that accept null pointers, the
 * backslash escape of audit-trail values, range-checked character classes and
 * a number reader for separator-delimited text. None of them throws. */
#ifndef JUVO_UTIL_INCLUDE_CUTIL_H_
#define JUVO_UTIL_INCLUDE_CUTIL_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Polls fd for events, waiting seconds (negative: without limit); a signal
 * restarts the wait with the full time-out. Returns 1 when one of the asked
 * events is ready, 0 on time-out, -1 on a poll error (errno from poll) and -1
 * with errno 0 for an unusable descriptor (error, hang-up, invalid, or ready
 * only for events not asked for). */
int IOWait(int fd, int seconds, short events);
/* IOWait for input ready / for output possible. */
int RecvWait(int fd, int seconds);
int SendWait(int fd, int seconds);

/* Index of the first c among the first length - 1 characters of text (no
 * bound for length 0), stopping at the terminating NUL (searching for NUL
 * finds the end); -1 for null text, length 1 or not found. */
int StrFindChar(const char* text, size_t length, char c);
/* Copies at most size - 1 characters of src and a NUL into dst; dst becomes
 * empty for a null src or size of at most 1. Returns dst (null for null dst). */
char* StrCopyBounded(char* dst, const char* src, size_t size);
/* malloc'd copy of src (null counts as ""); null when memory runs out. The
 * caller frees it. */
char* StrDupBounded(const char* src);
/* strncmp where a null pointer counts as the empty string. */
int StrNCmpSafe(const char* a, const char* b, size_t n);
/* Copies src into dst with a backslash before every '=', '\' and '|'.
 * Returns dst when all fits; otherwise the text is cut, dst's last byte is
 * NUL and null is returned. Null src or size 0: null, dst untouched. */
char* CefEscape(char* dst, size_t size, const char* src);
/* strtoul(*cursor, base) cut to 32 bits; moves *cursor past the number and
 * past one following '-' or '\'. */
uint32_t StrToULCursor(char** cursor, int base);

/* Character classes of the current locale; false for any value outside -1
 * to 255. */
int SafeIsXDigit(int ch);
int SafeIsUpper(int ch);
int SafeIsLower(int ch);
int SafeIsAlpha(int ch);
int SafeIsDigit(int ch);
int SafeIsAlnum(int ch);
int SafeIsSpace(int ch);
int SafeIsPunct(int ch);
int SafeIsPrint(int ch);
int SafeIsGraph(int ch);
int SafeIsCntrl(int ch);
/* Case mapping of letters; every other value is returned unchanged. */
int SafeToUpper(int ch);
int SafeToLower(int ch);
/* Non-null, non-empty and only decimal digits. */
bool IsAllDigits(const char* text);

#ifdef __cplusplus
}
#endif

#endif /* JUVO_UTIL_INCLUDE_CUTIL_H_ */
