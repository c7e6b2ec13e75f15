// Fuzz target over the configuration parser and loader: arbitrary bytes are
// loaded as a configuration stream, then every key is read through the typed
// getters, as a value list and as a duration, and the store is written out.
// Each final value must read back unchanged from its written form.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "juvo/util/include/error_util.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"

namespace {

// Keeps the logger quiet, so that the getters' warnings about the input do
// not go to syslog. Done once, after the process's own store (the only one
// whose load applies logging keys) exists; the input's stores leave the
// logger alone.
void quietLogging() {
  static const bool quiet = [] {
    vorn::Props();
    vorn::Properties keys;
    keys.setProperty("log", "DISABLED");
    ReconfigureLevels(keys);
    return true;
  }();
  (void)quiet;
}

// Every load expands the host variables from their setting files; without
// them each one is a refused open and a throw, which made most of an input's
// time. The settings store caches what it read, so the files are made in a
// scratch data directory, read once and removed: the variables keep the
// text a missing file gives them ("<unknown>"), now from the cache.
void cacheHostVariables() {
  static const bool cached = [] {
    char dir[] = "/tmp/juvofuzz-settings.XXXXXX";
    if (::mkdtemp(dir) == nullptr) return false;
    const std::string base = std::string(dir) + "/";
    try {
      chgDataDir(base);
    } catch (const VORNException&) {
      ::rmdir(dir);
      return false;
    }
    const char* const settings[] = {SETTING_HOST_NAME, SETTING_PREW2K_HOST_NAME, SETTING_MACHINE_SITE,
                                    SETTING_DOMAIN_NAME, SETTING_ZONE_REALNAME};
    for (const char* name : settings) {
      const std::string path = base + "voru." + name;
      std::ofstream(path) << "<unknown>";
      try {
        (void)vorn::loadSettingFromFile(name);
      } catch (const VORNException&) {
      }
      ::unlink(path.c_str());
    }
    ::rmdir(dir);
    return true;
  }();
  (void)cached;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quietLogging();
  cacheHostVariables();
  const std::string text(reinterpret_cast<const char*>(data), size);
  vorn::Properties props;
  {
    std::istringstream in(text);
    props.load(in, true);
  }
  check(props.isLoaded());

  std::vector<std::string> keys;
  for (const auto& entry : props) keys.push_back(entry.first);

  for (const std::string& key : keys) {
    const std::string value = props.getProperty(key);
    check(props.keyExists(key));
    (void)props.getProperty(key, "default");
    (void)props.getPropertyInterValue(key);
    (void)props.getBool(key, true);
    (void)props.getInt(key, 7);
    (void)props.getUInt(key, 7u);
    (void)props.getUInt64(key, 7u);
    (void)props.getTime(key, 's', 30);
    (void)props.getTime(key, 'M', 2);
    vorn::ValueListPtr list = props.getValueList(key, "d1,d2");
    vorn::ValueListPtr again = props.getValueList(key, "d1,d2");
    check(list.get() == again.get());
    (void)props.getValueList(key, "file:/nonexistent/list");
    if (!key.empty()) {
      std::unique_ptr<vorn::PropertyMap> m = props.getMap(key.substr(0, 3));
      check(m != nullptr);
      check(props.findPrefix(key.substr(0, 2)));
    }

    // The written form of the final value reads back as that value.
    vorn::Properties echo;
    std::istringstream line("k: " + vorn::Properties::escapeValue(value, true, false));
    echo.load(line, true);
    check(echo.getProperty("k") == value);

    // The syntax helpers on the raw value.
    (void)vorn::Properties::isQuoted(value);
    (void)vorn::Properties::isEscaped(value);
    (void)vorn::Properties::isFileReference(value);
    (void)vorn::Properties::getFileNameFromFileReference(value);
    (void)vorn::Properties::removeQuotes(value);
    (void)vorn::Properties::unescapeValue(value);
  }

  if (!keys.empty()) {
    const std::string& key = keys.front();
    vorn::ValueListPtr list = props.getValueList(key, "");
    vorn::ValueList items(list->begin(), list->end());
    props.setValueList("fuzz.copy", items, true);
    (void)props.getValueList("fuzz.copy");
    (void)props.addValueList("fuzz.copy", vorn::ValueList{"x", "a b"}, true);
    (void)props.delValueList("fuzz.copy", items, true);
    props.setProperty(key, "replaced");
    (void)props.deleteProperty(keys.back());
    (void)props.delPropertySet(key.substr(0, 1));
  }

  std::ostringstream out;
  props.store(out, "fuzz");

  // The list-file reader over the same bytes.
  std::istringstream listFile(text);
  (void)vorn::Properties::getValueList(listFile);
  return 0;
}
