// Kerberos logons of a test: an AP-REQ for a service made from a user's TGT
// held in memory, and bytes as a krb5_data. No gtest.
#ifndef TESTS_SUPPORT_APREQ_TESTING_H_
#define TESTS_SUPPORT_APREQ_TESTING_H_

#include <krb5.h>

#include <cstring>
#include <string>

#include "juvo/base/include/MemoryCCache.h"

namespace apreq_testing {

// An AP-REQ for service (as "host/pc1.samdom.test@SAMDOM.TEST") made from
// the TGT in tgt, in ctx; empty when the service ticket cannot be had.
inline std::string makeApReq(krb5_context ctx, krb5_creds* tgt, const char* service, krb5_flags options,
                             krb5_auth_context* auth) {
  MemoryCCache cache(ctx, tgt->client);
  cache.store(tgt);
  krb5_creds request;
  std::memset(&request, 0, sizeof request);
  request.client = tgt->client;
  krb5_parse_name(ctx, service, &request.server);
  krb5_creds* ticket = nullptr;
  krb5_error_code rc = krb5_get_credentials(ctx, 0, cache.cache, &request, &ticket);
  krb5_free_principal(ctx, request.server);
  if (rc != 0) return std::string();
  krb5_data out;
  std::memset(&out, 0, sizeof out);
  rc = krb5_mk_req_extended(ctx, auth, options, nullptr, ticket, &out);
  krb5_free_creds(ctx, ticket);
  if (rc != 0) return std::string();
  std::string bytes(out.data, out.length);
  krb5_free_data_contents(ctx, &out);
  return bytes;
}

// The bytes as a krb5_data that borrows them.
inline krb5_data dataOf(const std::string& bytes) {
  krb5_data data;
  data.magic = KV5M_DATA;
  data.length = static_cast<unsigned>(bytes.size());
  data.data = const_cast<char*>(bytes.data());
  return data;
}

}  // namespace apreq_testing

#endif  // TESTS_SUPPORT_APREQ_TESTING_H_
