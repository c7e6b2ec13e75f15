/* A KDC policy module of the tests: it refuses every TGS request made with a
 * TGT whose authentication time is before the moment (seconds since the
 * epoch, decimal) written in the file that REVOKE_TGT_BEFORE_FILE names,
 * with KDC_ERR_TGT_REVOKED. Without the file nothing is refused. Loaded by
 * the MIT KDC of tests/peers/ as kdcpolicy module "revoke". */
#include <stdio.h>
#include <stdlib.h>

#include <krb5/kdcpolicy_plugin.h>
#include <krb5/plugin.h>

krb5_error_code kdcpolicy_revoke_initvt(krb5_context context, int maj_ver, int min_ver, krb5_plugin_vtable vtable);

/* The moment of the file, or 0. */
static long revoke_moment(void) {
  const char* path = getenv("REVOKE_TGT_BEFORE_FILE");
  FILE* file;
  long moment = 0;
  if (!path || !*path) return 0;
  file = fopen(path, "r");
  if (!file) return 0;
  if (fscanf(file, "%ld", &moment) != 1) moment = 0;
  fclose(file);
  return moment;
}

static krb5_error_code revoke_check_tgs(krb5_context context, krb5_kdcpolicy_moddata moddata,
                                        const krb5_kdc_req* request, const struct _krb5_db_entry_new* server,
                                        const krb5_ticket* ticket, const char* const* auth_indicators,
                                        const char** status, krb5_deltat* lifetime_out,
                                        krb5_deltat* renew_lifetime_out) {
  long moment = revoke_moment();
  (void)context;
  (void)moddata;
  (void)request;
  (void)server;
  (void)auth_indicators;
  (void)lifetime_out;
  (void)renew_lifetime_out;
  if (moment == 0 || !ticket || !ticket->enc_part2) return 0;
  if ((long)(unsigned int)ticket->enc_part2->times.authtime >= moment) return 0;
  *status = "TGT_REVOKED_BY_TEST";
  return KRB5KDC_ERR_TGT_REVOKED;
}

krb5_error_code kdcpolicy_revoke_initvt(krb5_context context, int maj_ver, int min_ver, krb5_plugin_vtable vtable) {
  krb5_kdcpolicy_vtable vt = (krb5_kdcpolicy_vtable)vtable;
  (void)context;
  (void)min_ver;
  if (maj_ver != 1) return KRB5_PLUGIN_VER_NOTSUPP;
  vt->name = "revoke";
  vt->check_tgs = revoke_check_tgs;
  return 0;
}
