// The NSS overrides: two ordered entry lists, "nss.passwd.override" and
// "nss.group.override" (by default the files /etc/morvex/passwd.ovr and
// /etc/morvex/group.ovr), that hide, admit, rename or rewrite the users and
// groups the lookups answer. The entry points the lookups call
// (NssOverrideUser, NssOverrideGroup, the alias lookups,
// NssOverridingNameMatchesObj, NssGetOverrideGroupsWithMembers) are declared
// in the local accounts' header, localacctobjecthelper.h; this header adds
// the rest of the unit's interface. Logs on "daemon.override".
//
// An entry is a sign ("-" hides, "+" admits and rewrites), a match part (an
// empty one matches every object, "@group" the members of a group, else a
// name) and fields after ":": a passwd entry's name, password, uid, gid,
// GECOS, home directory and shell, a group entry's name, password, gid and
// members. An empty field keeps the object's value.
//
// A list counts only while the process-wide agent runs with the machine's
// identity, the list has entries, and it is not the lone catch-all
// "+:::::::" or "+::::". No lock of its own: the lists come from the
// configuration store's per-key cache, and the object belongs to the caller.
#ifndef JUVO_DAEMON_INCLUDE_OVERRIDE_H_
#define JUVO_DAEMON_INCLUDE_OVERRIDE_H_

#include <stdint.h>

#include <string>

#include "juvo/base/include/localacctobjecthelper.h"
#include "juvo/lumo/adobject.h"
#include "juvo/util/include/properties.h"

// The override lists as the configuration store gives them.
vorn::ValueListPtr NssGetPasswdOverrides();
vorn::ValueListPtr NssGetGroupOverrides();

// The agent runs with machine credentials and one of the two lists counts.
bool NssOverrideEnabled();

// The entry denotes the object (its first character is not looked at).
bool MatchEntry(const std::string& entry, vorn::ADObject& object);
// Applies a matching entry; false when the object is to be dropped.
bool ApplyUserOverrides(const std::string& entry, vorn::ADObject& user);
bool ApplyGroupOverrides(const std::string& entry, vorn::ADObject& group);

// The stored name that a requested name, or an overriding id, stands for in
// list: by name the requested name when no entry assigns it, by id "" when
// no entry assigns the id. An inactive list gives those defaults.
std::string OverrideAlias(const vorn::ValueList& list, const std::string& name);
std::string OverrideAlias(const vorn::ValueList& list, int id);

// Refreshes the member users of every group an "@group" passwd entry names.
void NssRefreshPasswdOverrideGroups();
// Adds the members the local group file lists for a group of the same name
// and gid, keeping the member list sorted and without repeats.
void AddLocalGroupMembers(vorn::ADObject& group);

// Cuts the next field off text: one leading "+", "-" or ":" is skipped, the
// field runs to the next ":" (exclusive), and text keeps the rest from that
// ":" on (empty when there is none).
std::string NextOverrideField(std::string& text);
// Splits a line into sign (NUL when it has none), match part, fields A and B
// and the number of field 2 (number keeps its preset unless the field gives
// one); returns how far the split got: 2 + 3 for a signed entry with three
// fields, 3 for an unsigned /etc/group line.
int ParseOverrideEntry(const std::string& line, char& sign, std::string& match, std::string& fieldA,
                       std::string& fieldB, uint32_t& number);

#endif  // JUVO_DAEMON_INCLUDE_OVERRIDE_H_
