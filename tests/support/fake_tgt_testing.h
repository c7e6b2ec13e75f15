// A credential cache holding a made-up ticket-granting ticket: enough for a
// GSS initiator to acquire credentials without a KDC, for tests and fuzz
// targets that never reach a context step.
#ifndef TESTS_SUPPORT_FAKE_TGT_TESTING_H_
#define TESTS_SUPPORT_FAKE_TGT_TESTING_H_

#include <krb5.h>

#include <ctime>
#include <string>

#include "juvo/base/include/kerb_wrap.h"

namespace fake_tgt_testing {

// Writes the cache name (e.g. "FILE:/tmp/x.cc") with a TGT of client in
// realm, valid for an hour; false when a library call fails.
inline bool writeCache(const std::string& name, const std::string& client, const std::string& realm) {
  KerberosContext context;
  krb5_ccache cache = nullptr;
  krb5_principal clientName = nullptr;
  krb5_principal server = nullptr;
  bool ok = krb5_cc_resolve(context.context, name.c_str(), &cache) == 0 &&
            krb5_parse_name(context.context, (client + "@" + realm).c_str(), &clientName) == 0 &&
            krb5_parse_name(context.context, ("krbtgt/" + realm + "@" + realm).c_str(), &server) == 0 &&
            krb5_cc_initialize(context.context, cache, clientName) == 0;
  if (ok) {
    krb5_creds creds = {};
    creds.client = clientName;
    creds.server = server;
    const krb5_timestamp now = static_cast<krb5_timestamp>(::time(nullptr));
    creds.times.authtime = now;
    creds.times.starttime = now;
    creds.times.endtime = now + 3600;
    unsigned char key[32] = {1};
    creds.keyblock.enctype = ENCTYPE_AES256_CTS_HMAC_SHA1_96;
    creds.keyblock.length = sizeof key;
    creds.keyblock.contents = key;
    char ticket[] = "not a real ticket";
    creds.ticket.data = ticket;
    creds.ticket.length = sizeof ticket;
    ok = krb5_cc_store_cred(context.context, cache, &creds) == 0;
  }
  if (cache != nullptr) krb5_cc_close(context.context, cache);
  if (clientName != nullptr) krb5_free_principal(context.context, clientName);
  if (server != nullptr) krb5_free_principal(context.context, server);
  return ok;
}

}  // namespace fake_tgt_testing

#endif  // TESTS_SUPPORT_FAKE_TGT_TESTING_H_
