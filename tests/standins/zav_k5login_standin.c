/* Stand-in of the product's local-authorization module zav_k5login: it
 * allows the local user "root" for any principal, passes on every other
 * question, and appends "userok <lname>" to the file ZAV_K5LOGIN_RECORD
 * names for each question. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <krb5/localauth_plugin.h>

static krb5_error_code standin_userok(krb5_context context, krb5_localauth_moddata data, krb5_const_principal aname,
                                      const char* lname) {
  const char* path = getenv("ZAV_K5LOGIN_RECORD");
  (void)context;
  (void)data;
  (void)aname;
  if (path) {
    FILE* f = fopen(path, "a");
    if (f) {
      fprintf(f, "userok %s\n", lname);
      fclose(f);
    }
  }
  return strcmp(lname, "root") == 0 ? 0 : KRB5_PLUGIN_NO_HANDLE;
}

krb5_error_code localauth_zav_k5login_initvt(krb5_context context, int maj_ver, int min_ver,
                                             krb5_plugin_vtable vtable) {
  krb5_localauth_vtable vt = (krb5_localauth_vtable)vtable;
  (void)context;
  (void)min_ver;
  if (maj_ver != 1) return KRB5_PLUGIN_VER_NOTSUPP;
  vt->name = "zav_k5login";
  vt->userok = standin_userok;
  return 0;
}
