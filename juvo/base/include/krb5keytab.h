// The keytab unit: keytab names and encryption types, read-only keytab
// queries, removal of old keys, the keys of a new password, and the kpasswd
// password change. Logs on "base.kerberos.keytab".
#ifndef JUVO_BASE_INCLUDE_KRB5KEYTAB_H_
#define JUVO_BASE_INCLUDE_KRB5KEYTAB_H_

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

#include <krb5.h>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/util/include/properties.h"

typedef std::vector<krb5_enctype> EnctypeList;
typedef std::list<std::string> SpnList;

// The machine keytab's file: "kelvard.krb5.keytab" (default
// "/etc/krb5.keytab").
std::string MachineKeytabPath();

// The keytab name of a file: "WRFILE:" + path, or + MachineKeytabPath() when
// path is empty.
std::string KeytabName(const std::string& path = std::string());

// KeytabName(name), after a DEBUG line "Writing to ktabname <it>".
std::string GetKeytabPath(const std::string& name);

// The library's number of an encryption-type name (any case, aliases too);
// false after a WARN line when unknown.
bool EncStrToEncType(const std::string& name, krb5_enctype& type);

// The encryption types to write for spn of account, in order, without
// duplicates: {3, 1} for desOnly; else the account's per-SPN list, its
// per-service list, or "kelvard.krb5.tkt.encryption.types". Names the
// library rejects are skipped. out is emptied first.
void GetSpnEncTypes(vorn::Properties* props, const std::string& account, const std::string& spn, bool desOnly,
                    EnctypeList& out);

// {1, 3, 23, 17, 18}: the types of the machine keytab.
EnctypeList defaultKeytabEnctypes();

// Appends type unless present; true when appended.
bool appendUniqueEnctype(EnctypeList& list, krb5_enctype type);

// Whether entry's principal (realm ignored, any case) is one of spnList: an
// element with "/" must equal the entry's name, one without must begin it.
bool entryInSpnList(krb5_context context, const krb5_keytab_entry* entry, const SpnList& spnList);

// The key version of the newest entry (by timestamp, ties by the larger key
// version) of principalName (empty: any) in the keytab file path (empty:
// the configured path, stored back into path). 0 when the file is missing
// or nothing matches. Throws vorn::IOException "Cannot open ktab %s" or
// KerberosException "Scanning keytab: ...".
unsigned lastKvnoKrb5Keytab(krb5_context context, std::string& path, const std::string& principalName);

// Appends the encryption types of principalName's entries with kvno in the
// keytab file path. Throws KerberosException "parsing principal name:..."
// for a bad name and the open and scan exceptions.
void GetEncTypesInKeytab(krb5_context context, const std::string& path, unsigned kvno,
                         const std::string& principalName, EnctypeList& out);

// The key bytes of every entry with kvno in keytabName (GetKeytabPath), the
// first of each type winning; keys already in the map stay. Throws
// KerberosException "Cannot get next entry in the keytab: ...".
void scanKeytabEntries(krb5_context context, const std::string& keytabName, unsigned kvno, SecureStringMap& keys);

// scanKeytabEntries with the key version of the keytab's newest entry.
void getKeytabEntryInfo(krb5_context context, const std::string& keytabName, SecureStringMap& keys);

// The number of newest key versions to keep: "kelvard.krb5.keytab.entries",
// 3 when absent or not above 0, at most 10 (with a WARN line).
int numEntriesToKeep();

// Entries taken whole out of a keytab scan; what is still held at the end of
// the scope is freed.
class KeytabEntryList {
 public:
  explicit KeytabEntryList(krb5_context context) : m_context(context) {}
  ~KeytabEntryList() { clear(); }
  KeytabEntryList(const KeytabEntryList&) = delete;
  KeytabEntryList& operator=(const KeytabEntryList&) = delete;

  // Takes over the contents of entry (which is left zeroed).
  void take(krb5_keytab_entry& entry);
  void clear();
  std::list<krb5_keytab_entry>& entries() { return m_entries; }
  size_t size() const { return m_entries.size(); }

 private:
  krb5_context m_context;
  std::list<krb5_keytab_entry> m_entries;
};

// Removes all but the keep newest key versions (by entry time) of the
// names in spnList from an open keytab, through its temporary copy; the
// caller commits. A key version 1 among them keeps only the newest time.
void cleanKrb5Keytab(krb5_context context, const SpnList& spnList, unsigned keep, KerberosKeytab& keytab);

// Appends every entry of spnList whose timestamp is not in keepSet.
void buildDeleteList(krb5_context context, KerberosKeytab& keytab, const SpnList& spnList,
                     const std::set<int>& keepSet, KeytabEntryList& deleteList);

// Removes the listed entries through the handle's temporary copy, emptying
// the list; returns how many were processed. Throws KerberosException
// "Deleting keytabentry: ...".
unsigned DeleteKeytabEntries(krb5_context context, KerberosKeytab& keytab, KeytabEntryList& deleteList);

// Removes every entry of spnList from keytabName (GetKeytabPath) and
// commits; returns the count removed.
unsigned deleteSpnKeytabEntries(krb5_context context, const SpnList& spnList, const std::string& keytabName);

// Removes every entry of spnList from the configured keytab and commits.
void cleanDefaultKeytab(krb5_context context, const SpnList& spnList);

// The salt the KDC uses for principal's keys into salt (left empty when it
// names none). 0, or the library's code; never throws.
krb5_error_code GetSaltFromKDC(krb5_context context, krb5_const_principal principal, KerberosData& salt);

// Writes one entry of name and enctype with kvno: the key derived from
// password and salt, or (password null) taken from keys. false when an
// identical entry (principal in any case, key version, type and key) is
// already there. Throws KerberosException or vorn::SystemException "Cannot
// write ktab %s".
bool writeKeytabEntry(krb5_context context, const std::string& name, krb5_enctype enctype,
                      krb5_keytab_entry& shared, KerberosKeytab& keytab, krb5_kvno kvno, const krb5_data* password,
                      const KerberosData& salt, const SecureStringMap* keys);

// Writes the keys of every SPN and of computerName with kvno into keytabName
// (empty: configured), commits, then removes key versions beyond keep.
// Encryption types the library does not support are skipped with a log
// line. Returns the number of entries added.
unsigned krb5KeytabAddSpns(krb5_context context, const std::string& keytabName, const std::string& account,
                           krb5_kvno kvno, const std::string& computerName, const SpnList& spnList,
                           const EnctypeList& enctypes, bool desOnly, const krb5_data* password,
                           const KerberosData& salt, unsigned keep);

// The keys of a new password of principal with the KDC's salt. The default
// computer salt serves only a computer account (computerName ending in
// "$"); any other account without a salt from the KDC gets KerberosException
// "Cannot get the salt from the KDC for %s: ..." before the keytab is
// touched. keep 0: numEntriesToKeep().
void writeKrb5Keytab(krb5_context context, const krb5_data& password, krb5_const_principal principal,
                     const SpnList& spnList, const std::string& computerName, uint32_t kvno,
                     const EnctypeList& enctypes, bool desOnly, const std::string& keytabName,
                     const std::string& account, unsigned keep);

// Result codes of a kpasswd answer this unit tells apart.
enum KpasswdResult {
  KPASSWD_SUCCESS = 0,
  KPASSWD_SOFTERROR = 4,  // the password does not satisfy the policy
};

// The exception of a kpasswd answer: nothing for result 0; BaseException
// "password change rejected" (BASE_PASSWORD_CHANGE_REJECTED, 1014) for
// KRB5KRB_AP_ERR_MODIFIED; the library's message for any other failed call;
// BaseException "password policy not matched" (BASE_PASSWORD_POLICY_NOT_MATCHED,
// 1013) for result 4; else KerberosException with the result-code
// string, ": " and the result string (cut to 511 characters, never a format).
void throwKpasswdResult(krb5_error_code rc, int resultCode, const krb5_data& codeString,
                        const krb5_data& resultString);

// Changes the password of the principal of creds (credentials for the
// password-change service) over kpasswd; throws as throwKpasswdResult.
void changeKrb5Password(krb5_context context, krb5_creds* creds, const std::string& newPassword);

// Writes the renewal keytab "/var/morvex/renewal/keytab_<uid>" of the user
// (any name form the user lookup accepts) from the password: one key per
// configured encryption type with the KDC's salt, only the newest key
// version kept, mode 0600, owned by the user. Makes the renewal directory
// 0:0 with mode 0600 first. Throws BaseException "Invalid unix user %s"
// (BASE_INVALID_USER, 1001) for a user the directory does not know as a UNIX
// user, and what the keytab writer and the file steps throw.
void WriteInfiniteRenewalUserKeytab(krb5_context context, const std::string& name, const std::string& password);

// Removes the renewal keytabs of UNIX users who are in no infinite-renewal
// list. Files it is not sure about (invalid names, uids that map to no UNIX
// user) are kept; failures are logged, never raised.
void CleanUnusedInfiniteRenewalUserKeytab();

#endif  // JUVO_BASE_INCLUDE_KRB5KEYTAB_H_
