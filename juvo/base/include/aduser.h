// A directory user's Kerberos side: the principal name and realm a user asks
// the KDC under, the salt of the user's keys, the user's initial credentials
// with the callbacks that let the library obtain them again, and the account
// rules a UNIX login applies to the user's directory object.
#ifndef JUVO_BASE_INCLUDE_ADUSER_H_
#define JUVO_BASE_INCLUDE_ADUSER_H_

#include <stdint.h>
#include <time.h>

#include <string>
#include <vector>

#include <krb5.h>

#include "juvo/base/include/kerb_wrap.h"
#include "juvo/lumo/adobject.h"

// The ticket lifetime the get-initial-credentials callbacks request (365 days).
const int GIC_CALLBACK_LIFETIME = 31536000;

// text with every "@" and "/" preceded by a backslash and every backslash
// doubled; text without any of the three comes back unchanged.
std::string escapeKerberosNameComponent(const std::string& text);

// The realm of a principal name (escaped; a realm found in the name keeps its
// case). Without an agent it is what follows the last "@", possibly empty.
// An empty realm becomes defaultRealm when one is given (non-null), else the
// joined domain ("domain" setting) in upper case.
std::string getPrincipalRealm(const std::string& name, const char* defaultRealm);

// The principal name of a user in the sAMAccountName form (useSAM) or from
// its UPN or Kerberos mapping: name part, "@" and realm, each escaped. user
// empty: looked up by name (and replaced). Throws BaseException 1008 "No
// username nor object is provided." and "User not found".
std::string getKerberosNameByNameType(const std::string& name, vorn::ADObject& user, bool useSAM);

// The Windows form of a directory object's principal name: its
// sAMAccountName (else its cn, else its SID in text form), "@" and the
// upper-case domain of its DN; nothing is escaped.
std::string getWinKerberosName(vorn::ADObject& object);

// The Active Directory salt of a user or computer object: always empty
// without an agent. With one: the upper-case domain R of the object's DN,
// followed for a Person with a UPN by the UPN's name part, for a Computer
// by "host", its lower-case name, "." and lower-case R; R alone otherwise.
// A Computer with a UPN in a domain at the Windows 2000 level has no salt.
std::string calculateSalt(vorn::ADObject& object);

// The salt the library calculates for the named principal: always empty
// without an agent. With one, throws BaseException BASE_NOT_FOUND (1008) for
// an unknown name.
std::string calculateSaltForName(const std::string& principalName);

// Fills salt (heap bytes the holder frees) with principal's salt: asked of
// the KDC when "kelvard.force.salt.lookup" is on (default), else, or when the
// KDC cannot be asked, calculated. Left empty when no salt is known. Returns
// whether the KDC lookup switch was on; never throws for a KDC or
// calculation failure.
bool getSalt(krb5_context context, krb5_const_principal principal, KerberosData& salt);

// Obtains initial credentials (a TGT, or a ticket for service when non-null)
// for client into creds, with password, or with key when key is non-null.
// salt is the stored salt; it is updated in place when the KDC names a better
// one. pwdExpiry (may be null) receives the seconds until the password
// expires, or -1 when the KDC reports none; it keeps its value when the
// library never reports. domain selects the encryption types; lifetime is in
// seconds. Returns 0 or the library's status of the KDC's answer; throws
// KerberosException only when the request cannot be set up, and the
// encryption-type policy's exceptions pass through. The caller frees the
// contents of creds.
krb5_error_code getCredentials(krb5_context context, krb5_principal client, const std::string& password,
                               krb5_creds* creds, std::string& salt, const char* service, int* pwdExpiry,
                               const char* domain, int lifetime, krb5_keyblock* key);

// getCredentials for a principal given by name; its realm (getPrincipalRealm
// with defaultRealm, may be null) selects the encryption types. Throws
// vorn::BadDataException "parse name" (rc = the parse status) for a name the
// library cannot parse.
krb5_error_code getCredentialsByName(krb5_context context, const char* name, const std::string& password,
                                     krb5_creds* creds, std::string& salt, const char* service, int* pwdExpiry,
                                     const char* defaultRealm, int lifetime, krb5_keyblock* key);

// Initial credentials for client from the keytab file at keytabPath, for one
// day, forwardable, with the named encryption types (unknown names skipped,
// at most 16). Throws KerberosException (KRB5_BAD_ENCTYPE when no type is
// left, or the request's failure) or vorn::IOException "Cannot open ktab %s".
void getCredentialWithKeytab(krb5_context context, krb5_creds* creds, krb5_principal client,
                             const std::string& keytabPath, const std::vector<std::string>& enctypes);

// ---- account rules
// Each reads only the user object as the user helper filled it (the
// password-settings values and computed password times included) and the
// configuration; none asks the directory, none throws for an absent or
// unreadable attribute. Seconds use -1 for never or no limit.

// The minimum and maximum password age and the lockout duration in seconds,
// from the password-settings object, the computed password times or the
// group-policy settings; the lockout threshold (0: none).
int64_t minPwage(vorn::ADObject& user);
int64_t maxPwage(vorn::ADObject& user);
int64_t lockoutDuration(vorn::ADObject& user);
int lockoutThreshold(vorn::ADObject& user);

// True when the condition holds and the login is to be refused.
bool accountDisabled(vorn::ADObject& user);
bool accountExpired(vorn::ADObject& user);
bool passwordExpired(vorn::ADObject& user);
bool accountLockedOut(vorn::ADObject& user);
bool logonHoursRestricted(vorn::ADObject& user);
bool workstationRestricted(vorn::ADObject& user);

// The account condition behind the KDC's client-revoked answer: 1028 locked
// out, 1027 disabled, 1011 account expired, 1012 password expired, 1029 logon
// hours, 1015 workstation, else 1003; reason receives its text.
int mapKrbRevokedError(vorn::ADObject& user, std::string& reason);

// The PAC validation mode ("krb5.pac.validation").
enum PacValidationMode { PAC_VALIDATION_DISABLED = 0, PAC_VALIDATION_ENABLED = 1, PAC_VALIDATION_ENFORCED = 2 };
int getPacValidationMode();

// The words of the group-scope bits 0x4 "local", 0x2 "global", 0x8
// "universal" present in bits, in that order, joined by "|".
std::string groupScopeText(unsigned bits);

extern "C" {

// The get-initial-credentials callback of a password: data is the Shredder
// holding it. Returns getCredentials' status (for a year's lifetime, in the
// principal's own realm); never throws.
krb5_error_code gic_with_password_callback(krb5_context context, krb5_creds* creds, krb5_principal client, void* data,
                                           void* reserved1, void* reserved2, const char* service);

// Stores a new Shredder copy of source (a Shredder) in *destination: 0, 22
// (EINVAL) when either pointer is null, 12 (ENOMEM) when the copy fails.
krb5_error_code gic_shredder_callback_data_copy_function(void* source, void** destination);

// Wipes and frees a Shredder made by the copy function; null is ignored.
void gic_shredder_callback_data_free_function(void* data);

// The library's password-expiry callback: data (an int*, may be null)
// receives -1 when no expiry is reported (password expiry 0 or less), else
// the seconds from now until the password expires.
void krb5_init_creds_expire_callback(krb5_context context, void* data, krb5_timestamp passwordExpiration,
                                     krb5_timestamp accountExpiration, krb5_boolean isLastRequest);

}  // extern "C"

#endif  // JUVO_BASE_INCLUDE_ADUSER_H_
