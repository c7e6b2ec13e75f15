// libmapwick, the CIFS ID-mapping plug-in: maps Windows SIDs to UNIX names
// and ids and back through the directory agent's client API library, with
// one client API session per plug-in handle.
#include <fenx.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "idmap/sid_text.h"

// Gives cifs-utils its ID-mapping entry points: each casts the handle to a Plugin, refuses null
// arguments, and converts between SID records, names and ids by asking the directory agent over
// the plug-in's session. SID records pass through their text form in both directions, since the
// agent is asked with text and answers with it. Init must succeed before the other calls and exit
// ends the handle. Results are 0 or -1, with the failure's text left in the caller's errmsg
// variable, which calls on one handle share.
#define MAPWICK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The handle that init hands to cifs-utils.
struct Plugin {
  // Init hands the plug-in out only after the session is open and its option is set, so the
  // mapping calls use it without a check.
  zavSession_t session;
  // Points at the variable given to init, not at a copy; that variable must stay valid until exit.
  const char** errmsg;  // where every failure's text is stored
};

const int API_MAJOR = 1;
const int API_MINOR = 21;
const size_t SID_TEXT_SIZE = 256;

// Stores the pointer alone, so the text must outlive the call; a later failure replaces an earlier
// one.
void fail(Plugin* plugin, const char* text) { *plugin->errmsg = text; }

// A pointer argument that must be set, with the failure text when it is not.
struct Required {
  const void* pointer;
  const char* text;
};

// true when every required pointer is set and count is above zero; else the
// first failure's text is stored (pointers in order, then the count).
bool argumentsOk(Plugin* plugin, std::initializer_list<Required> required, size_t count = 1) {
  for (const Required& r : required) {
    if (r.pointer == nullptr) {
      fail(plugin, r.text);
      return false;
    }
  }
  // Calls that take a single value leave count at its default of 1 and so pass this test.
  if (count == 0) {
    fail(plugin, "input parameter 'num' can't be less than or equal to zero.");
    return false;
  }
  return true;
}

// A name or id may stand for a user or a group: the user's lookup first, the
// group's when that one failed.
template <typename Kind, typename Lookup>
zavCode userThenGroup(Kind user, Kind group, Lookup lookup) {
  zavCode code = lookup(user);
  // The group's code replaces the user's, so when both lookups fail the caller reports the group's
  // failure.
  if (code != ZAV_CODE_SUCCESS) code = lookup(group);
  return code;
}

// The object's SID attribute copied into buffer (at most 255 characters).
zavCode sidAttribute(Plugin* plugin, zavObject_t object, char (&buffer)[SID_TEXT_SIZE]) {
  char* text = nullptr;
  zavCode code = zavGetAttributeStr(plugin->session, object, "_SID", &text);
  if (code == ZAV_CODE_SUCCESS) {
    // strncpy writes no terminator when the source fills the buffer, hence the explicit one below.
    // A null text becomes "", which textToSid later refuses.
    std::strncpy(buffer, text != nullptr ? text : "", SID_TEXT_SIZE - 1);
    buffer[SID_TEXT_SIZE - 1] = '\0';
    zavFreeString(text);
  }
  return code;
}

// Holds an object handed out by the library and releases it.
class ObjectHolder {
 public:
  ObjectHolder() = default;
  ~ObjectHolder() {
    if (m_object != nullptr) zavFreeObject(m_object);
  }
  // A copy would free the same object a second time.
  ObjectHolder(const ObjectHolder&) = delete;
  ObjectHolder& operator=(const ObjectHolder&) = delete;
  zavObject_t* out() { return &m_object; }
  zavObject_t get() const { return m_object; }

 private:
  zavObject_t m_object = nullptr;
};

// Holds a heap text made by the SID writer.
class TextHolder {
 public:
  TextHolder() = default;
  // free accepts null, so a holder that was never filled or has been released needs no test.
  ~TextHolder() { std::free(m_text); }
  TextHolder(const TextHolder&) = delete;
  TextHolder& operator=(const TextHolder&) = delete;
  char** out() { return &m_text; }
  char* get() const { return m_text; }
  // Passes ownership to the caller and empties the holder, so that the destructor does not free
  // the text handed out.
  char* release() {
    char* t = m_text;
    m_text = nullptr;
    return t;
  }

 private:
  char* m_text = nullptr;
};

}  // namespace

MAPWICK_EXPORT int cifs_idmap_init_plugin(void** handle, const char** errmsg) {
  // Without this variable there is nowhere to put a failure text, so only the return value tells
  // of it.
  if (errmsg == nullptr) return -1;
  if (handle == nullptr) {
    *errmsg = "input parameter 'handle' can't be null.";
    return -1;
  }
  // The nothrow form turns a failed allocation into an error text instead of an exception crossing
  // the C interface.
  Plugin* plugin = new (std::nothrow) Plugin{nullptr, errmsg};
  if (plugin == nullptr) {
    *errmsg = "out of memory.";
    return -1;
  }
  *errmsg = nullptr;
  zavCode code = zavSessionOpen(API_MAJOR, API_MINOR, &plugin->session);
  if (code == ZAV_CODE_SUCCESS) {
    const int on = 1;
    code = zavSetOption(plugin->session, ZAV_OPT_UNIX_ONLY, &on, sizeof on);
    if (code == ZAV_CODE_SUCCESS) {
      *handle = plugin;
      return 0;
    }
    // The session opened but the option was refused. The handle is never handed out, so exit
    // cannot close the session and it is closed here.
    zavSessionClose(plugin->session);
  }
  *errmsg = zavGetZavCodeStr(code);
  delete plugin;
  return -1;
}

MAPWICK_EXPORT void cifs_idmap_exit_plugin(void* handle) {
  Plugin* plugin = static_cast<Plugin*>(handle);
  if (plugin == nullptr) return;
  if (plugin->session != nullptr) zavSessionClose(plugin->session);
  plugin->errmsg = nullptr;
  delete plugin;
}

MAPWICK_EXPORT int cifs_idmap_sid_to_str(void* handle, const struct cifs_sid* sid, char** name) {
  Plugin* plugin = static_cast<Plugin*>(handle);
  if (plugin == nullptr) return -1;
  if (!argumentsOk(plugin, {{sid, "input parameter 'sid' can't be null."},
                            {name, "ouput parameter 'name' can't be null."}}))
    return -1;
  TextHolder sidText;
  int rc = mapwick::sidToText(sid, sidText.out());
  if (rc != mapwick::SID_TEXT_OK) {
    // The SID text codes use the client API's values, so its message function can explain them.
    fail(plugin, zavGetZavCodeStr(rc));
    return -1;
  }
  // Stays null when the lookup fails, the object is neither user nor group, or it has no name.
  // None of these is an error: the call still returns 0 with the SID text and stores no failure.
  char* unixName = nullptr;
  {
    ObjectHolder object;
    if (zavLookupObjectBySid(plugin->session, sidText.get(), object.out()) == ZAV_CODE_SUCCESS &&
        (zavIsObjectCategory(plugin->session, object.get(), ZAV_AD_CATEGORY_USER) ||
         zavIsObjectCategory(plugin->session, object.get(), ZAV_AD_CATEGORY_GROUP))) {
      char* text = nullptr;
      if (zavGetAttributeStr(plugin->session, object.get(), "_UnixName", &text) == ZAV_CODE_SUCCESS) {
        // The library's string goes back through zavFreeString, so the caller gets its own copy.
        // Either answer, this copy or the released SID text, is then memory for free().
        if (text != nullptr) unixName = strdup(text);
        zavFreeString(text);
      }
    }
  }
  // Without a UNIX name the SID text itself is the answer.
  *name = unixName != nullptr ? unixName : sidText.release();
  return 0;
}

MAPWICK_EXPORT int cifs_idmap_str_to_sid(void* handle, const char* name, struct cifs_sid* sid) {
  Plugin* plugin = static_cast<Plugin*>(handle);
  if (plugin == nullptr) return -1;
  if (!argumentsOk(plugin, {{name, "input parameter 'name' can't be null."},
                            {sid, "output parameter 'sid' can't be null."}}))
    return -1;
  char sidText[SID_TEXT_SIZE] = "";
  zavCode code;
  {
    ObjectHolder object;
    // The user category is asked first, so a name held by both a user and a group gives the user's
    // SID.
    code = userThenGroup<const char*>(ZAV_AD_CATEGORY_USER, ZAV_AD_CATEGORY_GROUP, [&](const char* category) {
      return zavLookupObjectByName(plugin->session, category, name, object.out());
    });
    if (code == ZAV_CODE_SUCCESS) code = sidAttribute(plugin, object.get(), sidText);
  }
  // The SID reading comes after the directory, so an object whose name looks like a SID wins over
  // the literal text. If the reading fails too, the directory's code is the one reported.
  if (code != ZAV_CODE_SUCCESS) {
    // Not in the directory: the name may itself be a SID text.
    if (mapwick::textToSid(name, sid) == mapwick::SID_TEXT_OK) return 0;
    fail(plugin, zavGetZavCodeStr(code));
    return -1;
  }
  // Also reached with an empty text when the object's SID attribute came back null.
  if (mapwick::textToSid(sidText, sid) != mapwick::SID_TEXT_OK) {
    fail(plugin, "can't convert name to sid.");
    return -1;
  }
  return 0;
}

MAPWICK_EXPORT int cifs_idmap_sids_to_ids(void* handle, const struct cifs_sid* sid, const size_t num,
                                          struct cifs_uxid* cuxid) {
  Plugin* plugin = static_cast<Plugin*>(handle);
  if (plugin == nullptr) return -1;
  if (!argumentsOk(plugin, {{sid, "input parameter 'sid' can't be null."},
                            {cuxid, "input parameter 'cuxid' can't be null."}}, num))
    return -1;
  // Becomes 0 as soon as one entry is mapped. With three SIDs of which one resolves, the call
  // returns 0 and the caller must look at each entry's type.
  int result = -1;
  for (size_t i = 0; i < num; ++i) {
    // Set before any lookup, so every continue below leaves the entry marked as unmapped.
    cuxid[i].type = CIFS_UXID_TYPE_UNKNOWN;
    TextHolder sidText;
    int rc = mapwick::sidToText(&sid[i], sidText.out());
    if (rc != mapwick::SID_TEXT_OK) {
      fail(plugin, zavGetZavCodeStr(rc));
      continue;
    }
    // Declared inside the loop so that each object is released before the next lookup.
    ObjectHolder object;
    zavCode code = zavLookupObjectBySid(plugin->session, sidText.get(), object.out());
    if (code != ZAV_CODE_SUCCESS) {
      fail(plugin, zavGetZavCodeStr(code));
      continue;
    }
    int id = 0;
    // Kept in a local until the id is read, so a failed read never leaves a type beside an unset
    // id.
    unsigned char type = CIFS_UXID_TYPE_UNKNOWN;
    if (zavIsObjectCategory(plugin->session, object.get(), ZAV_AD_CATEGORY_USER)) {
      code = zavGetAttributeInt(plugin->session, object.get(), "_Uid", &id);
      type = CIFS_UXID_TYPE_UID;
    } else if (zavIsObjectCategory(plugin->session, object.get(), ZAV_AD_CATEGORY_GROUP)) {
      code = zavGetAttributeInt(plugin->session, object.get(), "_Gid", &id);
      type = CIFS_UXID_TYPE_GID;
    } else {
      code = ZAV_CODE_NO_SUCH_OBJECT;
    }
    if (code != ZAV_CODE_SUCCESS) {
      fail(plugin, zavGetZavCodeStr(code));
      continue;
    }
    // The API's ids are signed: -2 becomes 4294967294 here. memcpy fills the id field without
    // relying on its alignment.
    const uint32_t value = static_cast<uint32_t>(id);
    std::memcpy(&cuxid[i].id, &value, sizeof value);
    cuxid[i].type = type;
    result = 0;
  }
  return result;
}

MAPWICK_EXPORT int cifs_idmap_ids_to_sids(void* handle, const struct cifs_uxid* cuxid, const size_t num,
                                          struct cifs_sid* sid) {
  Plugin* plugin = static_cast<Plugin*>(handle);
  if (plugin == nullptr) return -1;
  if (!argumentsOk(plugin, {{cuxid, "input parameter 'cuxid' can't be null."},
                            {sid, "input parameter 'sid' can't be null."}}, num))
    return -1;
  // As in the other direction, one converted entry is enough for 0; entries that failed have
  // revision 0.
  int result = -1;
  for (size_t i = 0; i < num; ++i) {
    uint32_t id;
    std::memcpy(&id, &cuxid[i].id, sizeof id);
    ObjectHolder object;
    // The inverse cast of the SID-to-id call: id 4294967294 is looked up as -2.
    auto byId = [&](int type) {
      return zavLookupObjectByUnixId(plugin->session, type, static_cast<int>(id), object.out());
    };
    zavCode code;
    switch (cuxid[i].type) {
      case CIFS_UXID_TYPE_UID:
        code = byId(ZAV_OBJTYPE_USER);
        break;
      case CIFS_UXID_TYPE_GID:
        code = byId(ZAV_OBJTYPE_GROUP);
        break;
      case CIFS_UXID_TYPE_BOTH:
        // With the kind unknown, a user owning the id is preferred to a group with the same
        // number.
        code = userThenGroup<int>(ZAV_OBJTYPE_USER, ZAV_OBJTYPE_GROUP, byId);
        break;
      default:
        fail(plugin, "Invalid CIFS_UXID_TYPE value");
        sid[i].revision = 0;
        // Inside the switch, continue moves the for loop to the next entry, so code is never read
        // unset.
        continue;
    }
    char sidText[SID_TEXT_SIZE] = "";
    if (code == ZAV_CODE_SUCCESS) code = sidAttribute(plugin, object.get(), sidText);
    if (code != ZAV_CODE_SUCCESS) {
      fail(plugin, zavGetZavCodeStr(code));
      sid[i].revision = 0;
      continue;
    }
    // A revision of 0 marks a SID that could not be produced.
    if (mapwick::textToSid(sidText, &sid[i]) != mapwick::SID_TEXT_OK)
      sid[i].revision = 0;
    else
      result = 0;
  }
  return result;
}
