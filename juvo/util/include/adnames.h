// Turns the name forms that users and administrators give for directory
// objects into full DNs: the canonical name (example.com/Users/John, as shown
// by Windows tools) and a DN without its domain part.
#ifndef JUVO_UTIL_INCLUDE_ADNAMES_H_
#define JUVO_UTIL_INCLUDE_ADNAMES_H_

#include <string>

class Binding;

// Splits a canonical name into the name of the object (the last path
// component, backslash escapes kept; "" for a domain alone) and the DN of its
// domain. Never fails.
void parseCanonicalName(const std::string& canonical, std::string& name, std::string& domain);

// The DN of the object that the canonical name names, looked up through
// binding: the domain's DN when the name is a domain alone, else the first
// object of that name (of the category, when not empty) whose own canonical
// name equals the input ignoring case. "" when nothing matches or the lookup
// fails; failures other than those of the lookup itself pass to the caller.
std::string dnFromCanonical(const std::string& canonical, Binding& binding, const char** attributes,
                            const std::string& category);

// The DN that name (a canonical name, or a DN with or without its domain part)
// stands for, verified through binding; a DN comes back upper-cased, with
// domain appended when it had no "DC=". "" when the object cannot be read.
std::string dnFromName(const std::string& name, Binding& binding, const std::string& domain);

#endif  // JUVO_UTIL_INCLUDE_ADNAMES_H_
