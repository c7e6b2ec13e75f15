// Hands a std::unique_ptr to a C library call that returns its object
// through an out-argument:
//
//   KrbPrincipalPtr client(nullptr, KrbPrincipalDeleter{context});
//   rc = krb5_parse_name(context, name, vorn::outPtr(client));
//
// What the holder held is released first; the holder takes whatever the call
// wrote (also after a failed call) when the full expression ends, so the
// holder must not be read inside the expression that passes outPtr(holder).
// Not for variadic calls (ber_scanf): the conversion only happens where a
// parameter type asks for it.
#ifndef JUVO_UTIL_INCLUDE_OUTPTR_H_
#define JUVO_UTIL_INCLUDE_OUTPTR_H_

namespace vorn {

template <class Holder>
class OutPtr {
 public:
  typedef typename Holder::pointer pointer;

  explicit OutPtr(Holder& holder) : m_holder(holder), m_raw(nullptr) { holder.reset(); }
  ~OutPtr() { m_holder.reset(m_raw); }
  OutPtr(const OutPtr&) = delete;
  OutPtr& operator=(const OutPtr&) = delete;

  operator pointer*() { return &m_raw; }

 private:
  Holder& m_holder;
  pointer m_raw;
};

template <class Holder>
OutPtr<Holder> outPtr(Holder& holder) {
  return OutPtr<Holder>(holder);
}

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_OUTPTR_H_
