// A service principal name taken apart: service class, host, host domain and
// realm. The security services define the class with its directory search
// and canonical form; until they land a name is never taken apart (valid
// stays false), so that the agent's name classifier makes no service
// principal form.
#ifndef JUVO_BASE_INCLUDE_KRB5SPN_H_
#define JUVO_BASE_INCLUDE_KRB5SPN_H_

#include <string>

class CanonicalSpn {
 public:
  // Stores name and parses it at once.
  explicit CanonicalSpn(const std::string& spn);
  // Fills the parts; answers valid.
  bool parseName();

  std::string name;
  std::string realm;           // after the first "@" of the part after "/"
  std::string domain;          // after the first "." of the host part
  std::string service;         // before the first "/"
  std::string shortprincname;  // the host part without realm and domain
  bool valid = false;          // the name held a "/" after its first character
};

#endif  // JUVO_BASE_INCLUDE_KRB5SPN_H_
