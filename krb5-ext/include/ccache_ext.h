// Credential-cache additions at the boundary of the Kerberos library: a
// status query yielding a cache's owner and mode, and an owner change, each
// dispatched on the cache's type (FILE, MEMORY, KCM).
#ifndef KRB5_EXT_INCLUDE_CCACHE_EXT_H_
#define KRB5_EXT_INCLUDE_CCACHE_EXT_H_

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <krb5.h>

#ifdef __cplusplus
extern "C" {
#endif

// The status of one cache. A fresh record is all zero; valid is 1 once
// filled.
typedef struct krb5_cc_stat_record {
  int32_t valid;
  uint32_t uid;
  uint32_t gid;
  uint32_t mode;  // file type and permission bits as in st_mode
} krb5_cc_stat_record;
typedef krb5_cc_stat_record* krb5_cc_stat_t;

// Allocates a zeroed record into *out (KRB5_CC_NOMEM when that fails) and
// fills it from the cache's type: FILE from fstat of the file opened
// read-only and non-blocking (stat of the path when the open fails), MEMORY
// the effective ids and 0600, KCM from the daemon's reply to request 30.
// A type without the query gives KRB5_CC_NOSUPP. The caller frees *out with
// krb5_cc_stat_free, also after a failure.
krb5_error_code krb5_cc_stat(krb5_context context, krb5_ccache cache, krb5_cc_stat_t* out);
// Copy the owner (either pointer may be null) or the mode; 0, or KRB5_CC_IO
// for a record that was never filled.
krb5_error_code krb5_cc_stat_owner(krb5_cc_stat_t st, uid_t* uid, gid_t* gid);
krb5_error_code krb5_cc_stat_mode(krb5_cc_stat_t st, mode_t* mode);
// Frees a record from krb5_cc_stat; null is allowed.
void krb5_cc_stat_free(krb5_context context, krb5_cc_stat_t st);

// Gives the cache to uid:gid. FILE: fchown of the file, which must be a
// regular file (else KRB5_CC_IO); KCM: request 13 to the daemon, whose answer
// code is returned; MEMORY and other types: 0 at once.
krb5_error_code krb5_cc_chown(krb5_context context, krb5_ccache cache, uid_t uid, gid_t gid);

// The KCM request numbers the additions send besides the library's own.
enum {
  ZAV_KCM_OP_CHOWN = 13,
  ZAV_KCM_OP_STAT = 30
};

// Decodes one KCM reply as the daemon frames it: a big-endian 32-bit length,
// the daemon's answer code, then length bytes holding the request's status
// word and its data. 0 with *payload pointing into frame at the data after
// the status word; otherwise the answer code, the status, KRB5_CC_IO for a
// frame shorter than it says, KRB5_KCM_REPLY_TOO_BIG, or
// KRB5_KCM_MALFORMED_REPLY for a body without a status word.
krb5_error_code zav_kcm_decode_reply(const unsigned char* frame, size_t length, const unsigned char** payload,
                                     size_t* payload_length);

// Decodes the payload of a KCM stat reply (after the status word): three
// big-endian 32-bit integers uid, gid, mode into st, which becomes valid.
// Fewer than 12 bytes: KRB5_CC_IO and st unchanged.
krb5_error_code zav_kcm_decode_stat_reply(const unsigned char* payload, size_t length, krb5_cc_stat_t st);

#ifdef __cplusplus
}
#endif

#endif  // KRB5_EXT_INCLUDE_CCACHE_EXT_H_
