// Keytab additions at the boundary of the Kerberos library: an add that
// keeps the entry's own timestamp, a bounds-checked reader of the keytab
// file format (version 0x502 with the 32-bit key version field), and
// principal comparison without regard to case.
#ifndef KRB5_EXT_INCLUDE_KEYTAB_EXT_H_
#define KRB5_EXT_INCLUDE_KEYTAB_EXT_H_

#include <stddef.h>
#include <stdint.h>

#include <krb5.h>

#ifdef __cplusplus
extern "C" {
#endif

// One record of a keytab file as the reader sees it: pointers into the
// scanned bytes (never copied), valid while those bytes live.
struct zav_kt_record {
  size_t offset;           // of the record's 32-bit length field
  int32_t size;            // the length field (negative: a hole of -size bytes)
  uint16_t ncomponents;    // principal components, realm not counted
  const unsigned char* realm;
  uint16_t realm_length;
  int32_t name_type;
  uint32_t timestamp;
  uint32_t kvno;           // the 32-bit field when present and not 0, else the 8-bit one
  uint16_t enctype;
  uint16_t key_length;
  const unsigned char* key;
};

// Called for every live record (holes are skipped); a non-zero result stops
// the scan and is returned by it.
typedef int (*zav_kt_record_fn)(const struct zav_kt_record* record, const unsigned char* components, void* data);

// Walks a whole keytab file image: the two version bytes 0x05 0x02, then
// records until the end or a length field of 0. Every field is checked
// against the record's length and the image's end. Returns 0, or
// KRB5_KT_FORMAT for a bad version, a truncated record, a record whose
// contents overrun its length, or a length that cannot be right. *end (may
// be null) gets the offset where a new record may be appended: the first
// length field of 0, or the image's size.
krb5_error_code zav_kt_scan_image(const unsigned char* image, size_t size, zav_kt_record_fn fn, void* data,
                                  size_t* end);

// Text of the i-th component of a record (components points at the first
// component as given to the callback); returns its length and sets *text.
uint16_t zav_kt_record_component(const unsigned char* components, uint16_t i, const unsigned char** text);

// The bytes of one record for entry in the file format (length field
// included, 32-bit key version field appended). ENOMEM, or EINVAL for a
// field that does not fit its format width. The caller frees *out.
krb5_error_code zav_kt_encode_entry(const krb5_keytab_entry* entry, uint32_t timestamp, unsigned char** out,
                                    size_t* out_length);

// krb5_kt_add_entry that writes the entry's own timestamp (the current time
// only when it is 0) into a file keytab ("FILE:" or "WRFILE:"). The file is
// created when missing, checked with zav_kt_scan_image, locked exclusively
// as the library locks it, and the record appended. Other keytab types: the
// library's krb5_kt_add_entry.
krb5_error_code krb5_kt_add_entry_keep_time(krb5_context context, krb5_keytab keytab, krb5_keytab_entry* entry);

// krb5_principal_compare_flags with KRB5_PRINCIPAL_COMPARE_CASEFOLD: realm
// and every component compared without regard to case.
krb5_boolean zav_krb5_principal_compare_nocase(krb5_context context, krb5_const_principal a,
                                               krb5_const_principal b);

#ifdef __cplusplus
}
#endif

#endif  // KRB5_EXT_INCLUDE_KEYTAB_EXT_H_
