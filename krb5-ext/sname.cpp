// Service principals with the joined host name and the name-mapping plug-in.
#include "krb5-ext/include/sname.h"

#include <cstdlib>
#include <cstring>

#include <string>

#include <dlfcn.h>
#include <unistd.h>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/outptr.h"
#include "juvo/util/include/plain_mutex.h"

// Declared with C linkage in the header.
int krb5_zav_secure_sname_to_principal_enabled = 1;

namespace {

const char* const PLUGIN_PATH = "/usr/share/morvex/lib64/libnamfold.so";
const size_t MAPPED_NAME_SIZE = 1024;

typedef krb5_error_code (*MapFn)(const char* host, const char* service, krb5_int32 type, char* out, size_t size);
typedef void (*JoinedFn)(char** name, int reserved);

// Callers may run on plain threads, so this is a plain mutex; it guards the two
// plug-in functions below.
vorn::PlainMutex g_mutex;
MapFn g_map GUARDED_BY(g_mutex) = nullptr;
JoinedFn g_joined GUARDED_BY(g_mutex) = nullptr;

// Looks the plug-in's functions up while either is missing; the plug-in
// stays loaded for good.
void findPlugin(MapFn* map, JoinedFn* joined) {
  vorn::PlainLock lock(g_mutex);
  if (!g_map || !g_joined) {
    void* handle = dlopen(PLUGIN_PATH, RTLD_LAZY);
    if (handle) {
      if (!g_map) *reinterpret_cast<void**>(&g_map) = dlsym(handle, "morvex_sname_to_principal2");
      if (!g_joined) *reinterpret_cast<void**>(&g_joined) = dlsym(handle, "morvex_joined_names");
    }
  }
  *map = g_map;
  *joined = g_joined;
}

std::string joinedName(JoinedFn joined) {
  if (!joined) return std::string();
  char* name = nullptr;
  joined(&name, 0);
  std::string out = name ? name : "";
  free(name);
  return out;
}

bool localHostName(std::string* name) {
  char buffer[65];
  if (gethostname(buffer, 64) != 0) return false;
  buffer[64] = '\0';
  *name = buffer;
  return true;
}

// The principal service/host in host's realm, without canonicalizing host.
krb5_error_code buildForHost(krb5_context context, const std::string& host, const char* sname, krb5_int32 type,
                             krb5_principal* principal) {
  KrbHostRealmPtr realms(nullptr, KrbHostRealmDeleter{context});
  krb5_error_code rc = krb5_get_host_realm(context, host.c_str(), vorn::outPtr(realms));
  if (rc != 0) return rc;
  if (!realms || !realms.get()[0]) return KRB5_ERR_HOST_REALM_UNKNOWN;
  std::string realm = realms.get()[0];
  realms.reset();
  if (realm.empty()) {
    // The referral realm: the client's realm answers.
    char* def = nullptr;
    rc = krb5_get_default_realm(context, &def);
    if (rc != 0) return KRB5_ERR_HOST_REALM_UNKNOWN;
    realm = def;
    krb5_free_default_realm(context, def);
  }
  rc = krb5_build_principal(context, principal, static_cast<unsigned int>(realm.size()), realm.c_str(), sname,
                            host.c_str(), static_cast<char*>(nullptr));
  if (rc == 0) (*principal)->type = type;
  return rc;
}

// The published algorithm with the joined-name rule.
krb5_error_code standard(krb5_context context, const char* hostname, const char* sname, krb5_int32 type,
                         JoinedFn joinedFn, krb5_principal* principal) {
  std::string local;
  bool haveLocal = localHostName(&local);
  std::string host = hostname ? hostname : (haveLocal ? local : std::string());
  std::string joined = joinedName(joinedFn);
  const char* service = sname ? sname : "host";
  if (!joined.empty() && (host == local || host == joined)) return buildForHost(context, joined, service, type, principal);
  return krb5_sname_to_principal(context, hostname, sname, type, principal);
}

}  // namespace

extern "C" krb5_error_code zav_krb5_sname_to_principal(krb5_context context, const char* hostname, const char* sname,
                                                       krb5_int32 type, krb5_principal* principal) {
  if (type != KRB5_NT_UNKNOWN && type != KRB5_NT_SRV_HST) return KRB5_SNAME_UNSUPP_NAMETYPE;
  MapFn map = nullptr;
  JoinedFn joinedFn = nullptr;
  findPlugin(&map, &joinedFn);

  std::string local;
  std::string candidate = hostname ? hostname : "";
  if (localHostName(&local)) {
    candidate = hostname && strcmp(hostname, "localhost") != 0 ? hostname : local;
    std::string joined = joinedName(joinedFn);
    if (!joined.empty() && (candidate == local || candidate == joined)) candidate = joined;
  }
  if (krb5_zav_secure_sname_to_principal_enabled && map) {
    char buffer[MAPPED_NAME_SIZE];
    memset(buffer, 0, sizeof(buffer));
    krb5_error_code rc = map(candidate.c_str(), sname, type, buffer, sizeof(buffer));
    buffer[sizeof(buffer) - 1] = '\0';
    if (rc == KRB5_ERR_BAD_HOSTNAME)
      return standard(context, candidate.empty() ? nullptr : candidate.c_str(), sname, type, joinedFn, principal);
    if (rc == 0) {
      rc = krb5_parse_name(context, buffer, principal);
      if (rc == 0) (*principal)->type = type;
      return rc;
    }
    // "service not available" and any other answer: the caller's host name
    // the standard way.
  }
  return standard(context, hostname, sname, type, joinedFn, principal);
}
