// In-memory profiles: reads fall through to the library's file profile,
// changes stay in an overlay of this object and are never written anywhere.
#include "krb5-ext/include/profile_ext.h"

#include <cstdlib>
#include <cstring>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "juvo/util/include/plain_mutex.h"

namespace {

typedef std::vector<std::string> Path;

// A file profile shared by the copies of one in-memory profile: it is only
// ever read, which the library allows from several threads at once.
struct SharedFiles {
  explicit SharedFiles(profile_t p) : profile(p) {}
  std::atomic<int> refs{1};
  profile_t profile;
};

SharedFiles* refFiles(SharedFiles* files) {
  if (files) files->refs.fetch_add(1);
  return files;
}

void unrefFiles(SharedFiles* files) {
  if (files && files->refs.fetch_sub(1) == 1) {
    profile_release(files->profile);
    delete files;
  }
}

// The data behind one or more profile handles (a copy made by the library
// and the handle this layer keeps for the same context share it).
struct ProfileData {
  std::atomic<int> refs{1};
  SharedFiles* files = nullptr;  // null = no file
  // A plain mutex, as callers may run on plain threads.
  vorn::PlainMutex mutex;
  // A path present here replaces what the files say; an empty list means
  // the relation was removed.
  std::map<Path, std::vector<std::string>> overlay GUARDED_BY(mutex);
};

thread_local ProfileData* t_lastCopy = nullptr;

Path toPath(const char* const* names) {
  Path p;
  for (; names && *names; ++names) p.push_back(*names);
  return p;
}

void unref(ProfileData* data) {
  if (data->refs.fetch_sub(1) == 1) {
    unrefFiles(data->files);
    delete data;
  }
}

// Values of path from the files (empty when none).
std::vector<std::string> fileValues(ProfileData* data, const Path& path) {
  std::vector<std::string> out;
  if (!data->files) return out;
  std::vector<const char*> names;
  for (const std::string& n : path) names.push_back(n.c_str());
  names.push_back(nullptr);
  char** values = nullptr;
  if (profile_get_values(data->files->profile, names.data(), &values) == 0 && values) {
    for (char** v = values; *v; ++v) out.push_back(*v);
    profile_free_list(values);
  }
  return out;
}

// The current values of path; the caller holds the mutex.
std::vector<std::string> currentValues(ProfileData* data, const Path& path) REQUIRES(data->mutex) {
  auto it = data->overlay.find(path);
  if (it != data->overlay.end()) return it->second;
  return fileValues(data, path);
}

char** toList(const std::vector<std::string>& values) {
  char** list = static_cast<char**>(calloc(values.size() + 1, sizeof(char*)));
  if (!list) return nullptr;
  for (size_t i = 0; i < values.size(); ++i) {
    list[i] = strdup(values[i].c_str());
    if (!list[i]) {
      for (size_t j = 0; j < i; ++j) free(list[j]);
      free(list);
      return nullptr;
    }
  }
  return list;
}

long getValues(void* cbdata, const char* const* names, char*** ret) {
  ProfileData* data = static_cast<ProfileData*>(cbdata);
  vorn::PlainLock lock(data->mutex);
  std::vector<std::string> values = currentValues(data, toPath(names));
  if (values.empty()) return PROF_NO_RELATION;
  *ret = toList(values);
  return *ret ? 0 : ENOMEM;
}

void freeValues(void*, char** values) {
  if (!values) return;
  for (char** v = values; *v; ++v) free(*v);
  free(values);
}

void cleanup(void* cbdata) { unref(static_cast<ProfileData*>(cbdata)); }

long copy(void* cbdata, void** ret) {
  ProfileData* data = static_cast<ProfileData*>(cbdata);
  ProfileData* c = new ProfileData;
  c->files = refFiles(data->files);
  {
    vorn::PlainLock lock(data->mutex);
    vorn::PlainLock lock2(c->mutex);
    c->overlay = data->overlay;
  }
  t_lastCopy = c;
  *ret = c;
  return 0;
}

// One iteration: the names and values gathered when it was created.
struct Iteration {
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> items;  // name, (has value, value)
  size_t next = 0;
};

long iteratorCreate(void* cbdata, const char* const* names, int flags, void** ret) {
  ProfileData* data = static_cast<ProfileData*>(cbdata);
  Path base = toPath(names);
  Iteration* it = new Iteration;
  vorn::PlainLock lock(data->mutex);
  std::set<std::string> sections;
  if (data->files) {
    void* fit = nullptr;
    if (profile_iterator_create(data->files->profile, names, flags, &fit) == 0) {
      char *name = nullptr, *value = nullptr;
      while (profile_iterator(&fit, &name, &value) == 0 && name) {
        Path full = base;
        full.push_back(name);
        bool overridden = value && data->overlay.count(full);
        if (!overridden) {
          if (!value) sections.insert(name);
          it->items.push_back({name, {value != nullptr, value ? value : ""}});
        }
        profile_release_string(name);
        if (value) profile_release_string(value);
        name = value = nullptr;
      }
      profile_iterator_free(&fit);
    }
  }
  for (const auto& entry : data->overlay) {
    const Path& p = entry.first;
    if (p.size() <= base.size() || !std::equal(base.begin(), base.end(), p.begin())) continue;
    const std::string& name = p[base.size()];
    if (p.size() == base.size() + 1) {
      if (flags & PROFILE_ITER_SECTIONS_ONLY) continue;
      for (const std::string& v : entry.second) it->items.push_back({name, {true, v}});
    } else if (!(flags & PROFILE_ITER_RELATIONS_ONLY) && !sections.count(name)) {
      sections.insert(name);
      it->items.push_back({name, {false, ""}});
    }
  }
  *ret = it;
  return 0;
}

long iterator(void*, void* iter, char** name, char** value) {
  Iteration* it = static_cast<Iteration*>(iter);
  *name = *value = nullptr;
  if (it->next >= it->items.size()) return 0;
  const auto& item = it->items[it->next++];
  *name = strdup(item.first.c_str());
  if (item.second.first) *value = strdup(item.second.second.c_str());
  return 0;
}

void iteratorFree(void*, void* iter) { delete static_cast<Iteration*>(iter); }

void freeString(void*, char* s) { free(s); }

long writable(void*, int* w) {
  *w = 1;
  return 0;
}

long modified(void*, int* m) {
  *m = 0;
  return 0;
}

long updateRelation(void* cbdata, const char** names, const char* oldValue, const char* newValue) {
  ProfileData* data = static_cast<ProfileData*>(cbdata);
  Path path = toPath(names);
  if (path.empty()) return PROF_BAD_NAMESET;
  vorn::PlainLock lock(data->mutex);
  if (!oldValue && !newValue) {
    data->overlay[path].clear();
    return 0;
  }
  std::vector<std::string> values = currentValues(data, path);
  bool found = false;
  for (auto v = values.begin(); v != values.end(); ++v) {
    if (oldValue && *v == oldValue) {
      if (newValue)
        *v = newValue;
      else
        values.erase(v);
      found = true;
      break;
    }
  }
  if (!found) return PROF_NO_RELATION;
  data->overlay[path] = values;
  return 0;
}

long addRelation(void* cbdata, const char** names, const char* value) {
  ProfileData* data = static_cast<ProfileData*>(cbdata);
  Path path = toPath(names);
  if (path.empty() || !value) return PROF_BAD_NAMESET;  // sections alone need no entry
  vorn::PlainLock lock(data->mutex);
  std::vector<std::string> values = currentValues(data, path);
  values.push_back(value);
  data->overlay[path] = values;
  return 0;
}

long flush(void*) { return 0; }  // nothing is ever written

profile_vtable makeVtable() {
  profile_vtable vt;
  memset(&vt, 0, sizeof(vt));
  vt.minor_ver = 1;
  vt.get_values = getValues;
  vt.free_values = freeValues;
  vt.cleanup = cleanup;
  vt.copy = copy;
  vt.iterator_create = iteratorCreate;
  vt.iterator = iterator;
  vt.iterator_free = iteratorFree;
  vt.free_string = freeString;
  vt.writable = writable;
  vt.modified = modified;
  vt.update_relation = updateRelation;
  vt.add_relation = addRelation;
  vt.flush = flush;
  return vt;
}

profile_vtable g_vtable = makeVtable();

// Handles of in-memory profiles, to tell them from file profiles.
// A plain mutex: callers may run on plain threads.
vorn::PlainMutex g_handlesMutex;
// Never destroyed, like the context table: contexts may be freed at exit.
std::set<profile_t>& g_handles GUARDED_BY(g_handlesMutex) = *new std::set<profile_t>();

long handleOver(ProfileData* data, profile_t* profile) {
  long rc = profile_init_vtable(&g_vtable, data, profile);
  if (rc != 0) return rc;
  vorn::PlainLock lock(g_handlesMutex);
  g_handles.insert(*profile);
  return 0;
}

}  // namespace

extern "C" long zav_profile_over(profile_t files, profile_t* profile) {
  ProfileData* data = new ProfileData;
  if (files) data->files = new SharedFiles(files);
  long rc = handleOver(data, profile);
  if (rc != 0) unref(data);
  return rc;
}

extern "C" int zav_profile_is_in_memory(profile_t profile) {
  if (!profile) return 0;
  vorn::PlainLock lock(g_handlesMutex);
  return g_handles.count(profile) ? 1 : 0;
}

extern "C" long profile_set_string(profile_t profile, const char* section, const char* name, const char* subname,
                                   const char* value, int persist) {
  if (!profile) return PROF_NO_PROFILE;
  if (!persist && !zav_profile_is_in_memory(profile)) return PROF_READ_ONLY;
  const char* names[4] = {section, name, subname, nullptr};
  long rc = profile_clear_relation(profile, names);
  if (rc != 0 && rc != PROF_NO_RELATION && rc != PROF_NO_SECTION) return rc;
  return profile_add_relation(profile, names, value);
}

extern "C" long profile_set_integer(profile_t profile, const char* section, const char* name, const char* subname,
                                    int value, int persist) {
  return profile_set_string(profile, section, name, subname, std::to_string(value).c_str(), persist);
}

extern "C" long profile_set_boolean(profile_t profile, const char* section, const char* name, const char* subname,
                                    int value, int persist) {
  return profile_set_string(profile, section, name, subname, value ? "true" : "false", persist);
}

namespace krb5ext {

void forgetLastProfileCopy() { t_lastCopy = nullptr; }

void releaseProfileHandle(profile_t profile) {
  if (!profile) return;
  {
    vorn::PlainLock lock(g_handlesMutex);
    g_handles.erase(profile);
  }
  profile_release(profile);
}

profile_t takeLastProfileCopy() {
  ProfileData* data = t_lastCopy;
  t_lastCopy = nullptr;
  if (!data) return nullptr;
  data->refs.fetch_add(1);
  profile_t handle = nullptr;
  if (handleOver(data, &handle) != 0) {
    unref(data);
    return nullptr;
  }
  return handle;
}

}  // namespace krb5ext
