/* The KDC locate module of the Kerberos library: it answers the library's
 * server lookups with the KDC locator of the context (or of the GSS-API
 * initiator call running on the thread), which the program that loaded the
 * library exports through zav_krb5_context_locator. It links nothing of the
 * program: in any other program it finds no such symbol and lets the library
 * look on its own. */
#include <dlfcn.h>
#include <errno.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>

#include <krb5/locate_plugin.h>

#include "krb5-ext/include/context_ext.h"

typedef krb5_dc_locator_fn (*context_locator_fn)(krb5_context context);

static krb5_error_code zav_locate_init(krb5_context context, void** blob) {
  *blob = context;
  return 0;
}

static void zav_locate_fini(void* blob) { (void)blob; }

static void free_list(struct krb5_dc_addrlist* list) {
  int i;
  for (i = 0; i < list->naddrs; ++i) freeaddrinfo(list->addrs[i]);
  free(list->addrs);
}

static krb5_error_code zav_locate_lookup(void* blob, enum locate_service_type svc, const char* realm, int socktype,
                                         int family, int (*cbfunc)(void*, int, struct sockaddr*), void* cbdata) {
  krb5_context context = (krb5_context)blob;
  const char* service;
  int port;
  context_locator_fn find;
  krb5_dc_locator_fn locator;
  krb5_data realm_data;
  struct krb5_dc_addrlist list = {NULL, 0, 0};
  krb5_error_code rc;
  int i;

  switch (svc) {
    case locate_service_kdc:
    case locate_service_master_kdc:
      service = "_kerberos";
      port = 88;
      break;
    case locate_service_kpasswd:
      service = "_kpasswd";
      port = 464;
      break;
    default:
      return KRB5_PLUGIN_NO_HANDLE;
  }
  *(void**)(&find) = dlsym(RTLD_DEFAULT, "zav_krb5_context_locator");
  if (!find) return KRB5_PLUGIN_NO_HANDLE;
  locator = find(context);
  if (!locator) return KRB5_PLUGIN_NO_HANDLE;

  realm_data.magic = KV5M_DATA;
  realm_data.length = (unsigned int)strlen(realm);
  realm_data.data = (char*)realm;
  rc = locator(context, &realm_data, &list, socktype, family, service, port);
  if (rc == 0) {
    for (i = 0; i < list.naddrs; ++i) {
      if (cbfunc(cbdata, list.addrs[i]->ai_socktype, list.addrs[i]->ai_addr) != 0) {
        rc = ENOMEM;
        break;
      }
    }
  }
  free_list(&list);
  return rc;
}

const krb5plugin_service_locate_ftable service_locator = {0, zav_locate_init, zav_locate_fini, zav_locate_lookup};
