// Initial credentials against Active Directory KDCs: the NT status an AD KDC
// sends with a policy error is kept in the context, and the salt of a
// principal's keys is asked of the KDC without any password.
#ifndef KRB5_EXT_INCLUDE_INITCREDS_H_
#define KRB5_EXT_INCLUDE_INITCREDS_H_

#include <stddef.h>
#include <stdint.h>

#include <krb5.h>

#ifdef __cplusplus
extern "C" {
#endif

// The NT status of a KRB-ERROR's e-data (a PA-DATA sequence or a single
// PA-DATA): the first PA-DATA element of type 3, when it has at least 4
// bytes, read as a little-endian 32-bit number. 1 when a status was found,
// else 0.
int zav_krb5_edata_ntstatus(const unsigned char* edata, size_t length, uint32_t* status);
// The encryption types a KRB-ERROR's e-data hints at (its ETYPE-INFO2
// element, else its ETYPE-INFO element), in order: the number of entries,
// of which the first max are stored in etypes. 0 for malformed data.
size_t zav_krb5_edata_etype_hints(const unsigned char* edata, size_t length, krb5_enctype* etypes, size_t max);

// The mark of the library's extended options (krb5_get_init_creds_opt_alloc)
// and the salt-only mark this layer keeps beside the published flags.
#define ZAV_GIC_OPT_EXTENDED 0x80000000
#define ZAV_GIC_OPT_SALT_ONLY 0x20000000
// Sets or clears the salt-only mode of extended options: an exchange with
// them asks the KDC for the salt alone and writes it to the options' salt
// data instead of making credentials. EINVAL for options of another kind.
krb5_error_code krb5_get_init_creds_opt_set_salt_only(krb5_get_init_creds_opt* options, int flag);

// krb5_get_init_creds_password; a KDC error that carries an NT status
// stores it in the context (krb5_get_ad_ntstatus); a policy error with data
// fails with KRB5KDC_ERR_POLICY. A first KDC_ERR_ETYPE_NOSUPP with data
// starts the exchange over; a second one ends it. In salt-only mode see
// krb5_get_init_creds_opt_set_salt_only.
krb5_error_code zav_krb5_get_init_creds_password(krb5_context context, krb5_creds* creds, krb5_principal client,
                                                 const char* password, krb5_prompter_fct prompter, void* data,
                                                 krb5_deltat start_time, const char* in_tkt_service,
                                                 krb5_get_init_creds_opt* options);
// The same with a keytab.
krb5_error_code zav_krb5_get_init_creds_keytab(krb5_context context, krb5_creds* creds, krb5_principal client,
                                               krb5_keytab keytab, krb5_deltat start_time,
                                               const char* in_tkt_service, krb5_get_init_creds_opt* options);

// The salt the KDC uses for client's keys, from one AS exchange without a
// password or prompt, into the data the options' salt points to (a new copy
// the caller frees; left empty when the KDC names none). EINVAL without
// options or without a salt set in them (krb5_get_init_creds_opt_set_salt).
// The options are left in salt-only mode; options of the other kind are
// copied for the exchange.
krb5_error_code krb5_get_salt_from_kdc(krb5_context context, krb5_principal client,
                                       krb5_get_init_creds_opt* options);

#ifdef __cplusplus
}
#endif

#endif  // KRB5_EXT_INCLUDE_INITCREDS_H_
