// The GUID index: a name -> 16-byte GUID map in one Berkeley DB
// btree file, "/var/morvex/<name>.idx". Logs on "base.guidindex".
//
// Locking: the index's lock is its store's recursive mutex. The locking
// operations hold it to their end, also on the exception paths; put calls
// recover, recover calls clear, and the I/O failure paths call nocache with
// it held, which the recursive mutex allows. The no-cache switch is asked
// (and set) with the lock held: store mutex first, then the switch's mutex.
// getFirst, getNext and begin take no lock of their own.
//
// Failures: every vorn::IOException of the store inside the constructor,
// put, get, erase, clear, size and the destructor ends in nocache (file
// deleted, index disabled, process in no-cache mode) and the operation
// answers its miss value. A file the btree layer refuses at construction is
// replaced by an empty one. Exceptions of other kinds pass to the caller.
#include "juvo/base/include/guidindex.h"

#include <exception>

#include <unistd.h>

#include "juvo/base/include/nocachemode.h"
#include "juvo/util/include/error_util.h"
#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"

namespace vorn {

namespace {

const char* const LOGGER_NAME = "base.guidindex";

// Open modes of the store: read-write and create; the same and truncate.
const unsigned OPEN_CREATE = 1;
const unsigned OPEN_TRUNCATE = 2;
const unsigned FILE_MODE = 0600;

// Looked up at every log site: indexes live in helper singletons that may
// be destroyed at exit, when a lookup gives an empty logger.
LoggerPtr logger() { return GetLogger(LOGGER_NAME); }

}  // namespace

const Guid GuidIndex::NullGuid;

GuidIndex::GuidIndex(const std::string& name) : m_path("/var/morvex/" + name + ".idx"), m_disabled(true) {
  Lock guard(m_store.getMutex());
  if (gNoCacheMode.isSet()) {
    VORN_LOG(logger(), Logger::DEBUG, "cache disabled, not creating guid index");
    return;
  }
  try {
    try {
      m_store.open(m_path, OPEN_CREATE, FILE_MODE);
    } catch (const BadDataException&) {
      // The btree layer refused the file (or the first open failed in any
      // other way): start an empty one in its place.
      m_store.open(m_path, OPEN_TRUNCATE, FILE_MODE);
    }
  } catch (const IOException&) {
    VORN_LOG(logger(), Logger::DEBUG, "%s: IO exception, Cannot open database", m_path.c_str());
    nocache();
    return;
  }
  m_disabled = false;
}

GuidIndex::~GuidIndex() {
  // Takes no lock of its own (nocache takes it).
  try {
    m_store.close();
  } catch (const IOException&) {
    VORN_LOG(logger(), Logger::DEBUG, "%s: IO exception, cannot close database", m_path.c_str());
    nocache();
  }
}

void GuidIndex::erase(const std::string& name) {
  VORN_LOG(logger(), Logger::TRACE, "GuidIndex::erase: %s %s", m_path.c_str(), name.c_str());
  Lock guard(m_store.getMutex());
  if (m_disabled) {
    VORN_LOG(logger(), Logger::TRACE, "GuidIndex::erase: %s nocache", m_path.c_str());
    return;
  }
  try {
    m_store.remove(DBDatum(name));  // a missing key is no error
  } catch (const IOException&) {
    VORN_LOG(logger(), Logger::DEBUG, "%s: IO exception", m_path.c_str());
    nocache();
  }
}

void GuidIndex::clear() {
  Lock guard(m_store.getMutex());
  m_disabled = false;
  try {
    m_store.close();
  } catch (const std::exception&) {
    // A store that fails to close is closed all the same; the file goes next.
  }
  (void)::unlink(m_path.c_str());
  m_disabled = false;
  try {
    m_store.open(m_path, OPEN_TRUNCATE, FILE_MODE);
  } catch (const IOException&) {
    VORN_LOG(logger(), Logger::DEBUG, "%s: IO exception", m_path.c_str());
    nocache();
  }
}

boost::shared_ptr<DBIterator> GuidIndex::begin() { return m_store.begin(); }

unsigned GuidIndex::size() {
  Lock guard(m_store.getMutex());
  if (m_disabled) {
    VORN_LOG(logger(), Logger::TRACE, "GuidIndex::size: %s nocache", m_path.c_str());
    return 0;
  }
  try {
    unsigned count = 0;
    boost::shared_ptr<DBIterator> it = begin();
    while (it->hasItem()) {
      ++count;
      it->next();  // the returned value is freed with its datum
    }
    return count;
  } catch (const IOException&) {
    VORN_LOG(logger(), Logger::DEBUG, "%s: IO exception", m_path.c_str());
    nocache();
    return 0;
  }
}

void GuidIndex::put(const std::string& name, const Guid& guid) {
  VORN_LOG(logger(), Logger::TRACE, "GuidIndex::put: %s %s", m_path.c_str(), name.c_str());
  Lock guard(m_store.getMutex());
  recover();
  if (m_disabled) {
    VORN_LOG(logger(), Logger::TRACE, "GuidIndex::put: %s nocache", m_path.c_str());
    return;
  }
  try {
    m_store.store(DBDatum(name), DBDatum(guid.data(), Guid::SIZE), true);
  } catch (const IOException&) {
    VORN_LOG(logger(), Logger::DEBUG, "%s: IO exception", m_path.c_str());
    nocache();
  }
}

Guid GuidIndex::get(const std::string& name) {
  VORN_LOG(logger(), Logger::TRACE, "GuidIndex::get: %s %s", m_path.c_str(), name.c_str());
  Lock guard(m_store.getMutex());
  if (m_disabled) {
    VORN_LOG(logger(), Logger::TRACE, "GuidIndex::get: %s nocache", m_path.c_str());
    return NullGuid;
  }
  try {
    const DBDatum value = m_store.fetch(DBDatum(name));
    if (value.empty()) return NullGuid;
    if (value.size() < Guid::SIZE) {
      // Never written by the index (a damaged or foreign file): a miss,
      // without reading past the value's end.
      VORN_LOG(logger(), Logger::DEBUG, "GuidIndex::get: %s %s: value of %llu bytes is no GUID", m_path.c_str(),
               name.c_str(), static_cast<unsigned long long>(value.size()));
      return NullGuid;
    }
    return Guid(value.data());  // the first 16 bytes
  } catch (const IOException&) {
    VORN_LOG(logger(), Logger::DEBUG, "%s: IO exception", m_path.c_str());
    nocache();
    return NullGuid;
  }
}

void GuidIndex::recover() {
  Lock guard(m_store.getMutex());
  if (gNoCacheMode.isSet()) m_disabled = true;  // the store is left as it is
  if (m_disabled && !gNoCacheMode.isSet()) {
    VORN_LOG(logger(), Logger::DEBUG, "GuidIndex::recover: %s", m_path.c_str());
    // Re-creates the file empty and enables the index (or gives it up again).
    clear();
  }
}

void GuidIndex::nocache() {
  VORN_LOG(logger(), Logger::DEBUG, "GuidIndex::nocache: %s", m_path.c_str());
  Lock guard(m_store.getMutex());
  try {
    m_store.close();
  } catch (const std::exception&) {
    // Ignored: the file is deleted and the index given up all the same.
  }
  (void)::unlink(m_path.c_str());
  m_disabled = true;
  gNoCacheMode.set();  // logs WARN "Disabling the agent directory cache"
}

Guid GuidIndex::getFirst(std::string& key, bool& end) {
  end = false;
  const DBDatum first = m_store.firstKey();
  if (first.empty()) {
    end = true;
    return NullGuid;
  }
  key = first.str();
  return get(key);
}

Guid GuidIndex::getNext(const std::string& previous, std::string& key, bool& end) {
  end = false;
  const DBDatum following = m_store.next(DBDatum(previous));
  if (following.empty()) {
    end = true;
    return NullGuid;
  }
  key = following.str();
  return get(key);
}

bool GuidIndex::isDisabled() {
  Lock guard(m_store.getMutex());
  return m_disabled;
}

}  // namespace vorn
