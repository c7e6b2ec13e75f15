// The Kerberos configuration unit: the ticket encryption-type policy (the
// configured list with the FIPS and domain-level rules) that contexts and
// machine credentials use.
#ifndef JUVO_BASE_INCLUDE_KRB5CONF_H_
#define JUVO_BASE_INCLUDE_KRB5CONF_H_

#include <string>

#include <krb5.h>

// Whether a domain's functional level is below Windows Server 2008. The agent
// installs its answer; with none installed every domain counts as 2008 or
// later.
typedef bool (*DomainLevelQuery)(const std::string& domain);
// Returns the previous query.
DomainLevelQuery setDomainLevelQuery(DomainLevelQuery query);

// The configured ticket encryption types ("kelvard.krb5.tkt.encryption.types")
// as numbers into types (capacity at least 1, always 0-terminated, at most
// capacity - 1 stored); names the library does not know are logged and
// skipped; with fipsFilter, types FIPS mode forbids are skipped. Returns the
// count stored.
int readKrb5EncListFromConf(krb5_enctype* types, int capacity, bool fipsFilter);

// The configured list for domain, FIPS-filtered, without the AES-SHA1 types
// when domain or the joined domain is below Windows Server 2008. Returns the
// count (at least 1); throws vorn::FipsNonCompliantException (rc 2) in FIPS
// mode or vorn::ConfFileException (rc 0) when nothing is left.
int getKrb5EncList(krb5_enctype* types, int capacity, const std::string& domain);

// The configured list allows no type but 17 and 18.
bool machineSupportAESOnly();

// Whether the reported OS version carries the Windows 7 prefix
// ("kelvard.os.version.use.win7prefix": 2 always, 1 in FIPS mode, else never).
bool useWin7OsVersionPrefix();

#endif  // JUVO_BASE_INCLUDE_KRB5CONF_H_
