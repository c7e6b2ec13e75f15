// Transient Kerberos credentials kept in memory per UNIX uid for a short,
// fixed time (a first TGT got after a login while the directory was away),
// the deep copy of credential contents the store is built on, and the time
// stamp accessor of a handle table with time-based expiry.
#ifndef JUVO_BASE_INCLUDE_CRED_STORE_H_
#define JUVO_BASE_INCLUDE_CRED_STORE_H_

#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include <cstring>
#include <list>
#include <memory>

#include <krb5.h>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/env.h"
#include "juvo/util/include/strutil.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/mutex.h"
#include "juvo/util/include/thread_annotations.h"

// Copies src into *dst with private copies of every owned part (client and
// server principals, session key, addresses, ticket, second ticket,
// authorization data). Returns 0, or the library's code of the first part
// that could not be copied; then every part copied before is released and
// *dst is zeroed, so freeing it is harmless but not needed.
inline krb5_error_code krb5_copy_cred_contents(krb5_context context, const krb5_creds* src, krb5_creds* dst) {
  *dst = *src;
  dst->client = nullptr;
  dst->server = nullptr;
  dst->keyblock.contents = nullptr;
  dst->keyblock.length = 0;
  dst->addresses = nullptr;
  dst->ticket = krb5_data();
  dst->second_ticket = krb5_data();
  dst->authdata = nullptr;
  krb5_error_code rc = 0;
  krb5_data* data = nullptr;
  // Each step that fails falls into the release of the steps before it.
  if ((rc = krb5_copy_principal(context, src->client, &dst->client)) != 0) goto zero;
  if ((rc = krb5_copy_principal(context, src->server, &dst->server)) != 0) goto client;
  if ((rc = krb5_copy_keyblock_contents(context, &src->keyblock, &dst->keyblock)) != 0) goto server;
  if ((rc = krb5_copy_addresses(context, src->addresses, &dst->addresses)) != 0) goto key;
  if ((rc = krb5_copy_data(context, &src->ticket, &data)) != 0) goto addresses;
  dst->ticket = *data;
  ::free(data);
  if ((rc = krb5_copy_data(context, &src->second_ticket, &data)) != 0) goto ticket;
  dst->second_ticket = *data;
  ::free(data);
  if ((rc = krb5_copy_authdata(context, src->authdata, &dst->authdata)) != 0) goto secondTicket;
  return 0;
secondTicket:
  krb5_free_data_contents(context, &dst->second_ticket);
ticket:
  krb5_free_data_contents(context, &dst->ticket);
addresses:
  krb5_free_addresses(context, dst->addresses);
key:
  krb5_free_keyblock_contents(context, &dst->keyblock);
server:
  krb5_free_principal(context, dst->server);
client:
  krb5_free_principal(context, dst->client);
zero:
  std::memset(dst, 0, sizeof *dst);
  return rc;
}

// One credential of the store: a deep copy owned by the entry.
struct CredStoreEntry {
  krb5_context context;  // the store's context, which frees the copy
  int32_t uid;
  time_t created;
  krb5_creds credentials;
};

// Per-uid credentials for a fixed lifetime (seconds; -1: every entry is
// expired at once). Entries are never refreshed; an expired one leaves when
// an add or a get walks over it. add and get may be called from any thread:
// each holds the store's mutex for its whole run, the deep copies and frees
// included, and the store's Kerberos context is used only under it.
class CredStore {
 public:
  // The deep copy the store makes of every credential it takes or hands
  // out: krb5_copy_cred_contents, or a test's stand-in.
  typedef krb5_error_code (*CopyCreds)(krb5_context context, const krb5_creds* src, krb5_creds* dst);

  // Entries are timed by the environment's clock (Env::current().now()).
  explicit CredStore(int64_t lifetime, CopyCreds copy = krb5_copy_cred_contents)
      : m_lifetime(lifetime), m_copy(copy) {}
  ~CredStore() {
    vorn::Lock lock(m_mutex);
    for (CredStoreEntry* entry : m_entries) release(entry);
    m_entries.clear();
  }
  CredStore(const CredStore&) = delete;
  CredStore& operator=(const CredStore&) = delete;

  // Replaces the entry of uid (and drops every expired one) by a copy of
  // creds, made now. A copy that fails throws KerberosException
  // "krb5_copy_cred_contents:<message>"; the drops stand, nothing is added.
  void add(int32_t uid, const krb5_creds* creds) {
    vorn::Lock lock(m_mutex);
    const time_t now = vorn::Env::current().now();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      if ((*it)->uid == uid || expired(**it, now)) {
        release(*it);
        it = m_entries.erase(it);
      } else {
        ++it;
      }
    }
    std::unique_ptr<CredStoreEntry> entry(new CredStoreEntry());
    entry->context = m_context.context;
    entry->uid = uid;
    entry->created = now;
    copy(creds, &entry->credentials);
    m_entries.push_back(entry.get());
    entry.release();
  }

  // A copy of uid's live credentials into *out (the caller frees it with
  // krb5_free_cred_contents): true; false when there is none or out is
  // null. Expired entries before the match are dropped. A copy that fails
  // throws as add does, with *out zeroed.
  bool get(int32_t uid, krb5_creds* out) {
    if (out == nullptr) return false;
    vorn::Lock lock(m_mutex);
    const time_t now = vorn::Env::current().now();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      if (expired(**it, now)) {
        release(*it);
        it = m_entries.erase(it);
        continue;
      }
      if ((*it)->uid == uid) {
        copy(&(*it)->credentials, out);
        return true;
      }
      ++it;
    }
    return false;
  }

  // The number of entries held, expired ones included (for tests).
  size_t size() {
    vorn::Lock lock(m_mutex);
    return m_entries.size();
  }

 private:
  bool expired(const CredStoreEntry& entry, time_t now) const {
    return static_cast<int64_t>(now) > static_cast<int64_t>(entry.created) + m_lifetime;
  }
  static void release(CredStoreEntry* entry) {
    krb5_free_cred_contents(entry->context, &entry->credentials);
    delete entry;
  }
  void copy(const krb5_creds* src, krb5_creds* dst) REQUIRES(m_mutex) {
    const krb5_error_code rc = m_copy(m_context.context, src, dst);
    if (rc != 0)
      throw KerberosException(rc, vorn::format("%s:%s", "krb5_copy_cred_contents", KerberosErrorMessage(rc)).c_str(),
                              "base/include/cred_store", __LINE__, "KerberosException");
  }

  KerberosContext m_context;
  const int64_t m_lifetime;
  const CopyCreds m_copy;
  vorn::Mutex m_mutex;
  std::list<CredStoreEntry*> m_entries GUARDED_BY(m_mutex);  // oldest first; owned
};

// The time stamp (seconds since the epoch) of an entry of a handle table
// with time-based expiry: any record with a 64-bit "timestamp" member.
template <class Entry>
inline int64_t entryTimestamp(const Entry& entry) {
  return static_cast<int64_t>(entry.timestamp);
}

#endif  // JUVO_BASE_INCLUDE_CRED_STORE_H_
