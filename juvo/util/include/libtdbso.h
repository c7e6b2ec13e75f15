// Samba's trivial database library, loaded at run time: a few operations on
// one tdb file, and the reading and writing of the machine-account records of
// Samba's secrets database (secrets.tdb). Nothing here throws once the
// library path is chosen: every failure is a result code.
#ifndef JUVO_UTIL_INCLUDE_LIBTDBSO_H_
#define JUVO_UTIL_INCLUDE_LIBTDBSO_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace vorn {

class LibTdbSo {
 public:
  // Result codes of the operations.
  enum Result {
    TDB_NOT_LOADED = -1,  // no library, or it lacks an entry point the operation needs
    TDB_SUCCESS = 0,
    TDB_OPEN_FAILED = 1,      // the database did not open
    TDB_CLOSE_FAILED = 2,     // closing failed, or no database was open
    TDB_STORE_FAILED = 4,     // storing a record failed
    TDB_TOO_LONG = 5,         // the record is longer than the caller's buffer
    TDB_BAD_ARGUMENT = 6,     // a required argument is null or empty
    TDB_NO_RECORD = 7,        // the record does not exist (the fetched value is empty)
    TDB_TRAVERSE_FAILED = 8,  // the traversal failed
  };

  // The secure-channel type of a workstation's machine account.
  static const int SEC_CHANNEL_WORKSTATION = 2;

  struct TraverseState;
  // Called for each record of a traversal with the record's key and value
  // (valid during the call only); a non-zero answer stops the traversal.
  // A caller that needs data of its own derives from TraverseState.
  typedef int (*RecordFunction)(TraverseState* state, const unsigned char* key, uint32_t keyLength,
                                const unsigned char* value, uint32_t valueLength);

  // The traverse record a caller hands to traverse; its layout is shared
  // with a library that offers the higher-level traversal.
  struct TraverseState {
    int result = 0;                      // the traversal's answer (records visited, or -1)
    void* tdb = nullptr;                 // the tdb context of the current record
    const unsigned char* key = nullptr;  // the current record's key
    uint32_t keyLength = 0;
    const unsigned char* value = nullptr;  // the current record's value
    uint32_t valueLength = 0;
    RecordFunction perRecord = nullptr;
  };

  // Loads the library at libraryPath, or the one found as findLibTdb says
  // when it is empty.
  explicit LibTdbSo(const std::string& libraryPath);
  ~LibTdbSo();
  LibTdbSo(const LibTdbSo&) = delete;
  LibTdbSo& operator=(const LibTdbSo&) = delete;

  // (Re)loads the library: forgets every handle and entry point, chooses the
  // path (findLibTdb) and opens it, looking up all twelve entry points.
  // Answers loaded; false also when LIBDIR cannot be read (logged).
  bool openLib(const std::string& path);

  // The path to load: the given one when not empty, else the configured
  // "samba.libtdb.path", else LIBDIR/libtdb.SHLIBEXT of the Samba found, else
  // the first "libtdb" entry of LIBDIR that is no libtool archive; the empty
  // path when there is none. Throws vorn::NotFoundException when LIBDIR
  // cannot be read.
  static std::string findLibTdb(const std::string& path);

  // The database at path, opened with the open flags and mode; the one
  // database of the object until close.
  int open(const char* path, int openFlags, mode_t mode);
  // Closes the open database.
  int close();
  // The value of key (a text, stored without its NUL) copied into buffer of
  // size bytes; its length goes to *length when length is not null. The
  // fetched bytes are wiped before they are released.
  int fetch(const char* key, void* buffer, size_t size, size_t* length);
  // Stores (replacing) the value under key.
  int store(const char* key, const void* value, size_t length);
  // Visits every record of the file at path (opened read-only and closed
  // again) with state's per-record function.
  int traverse(const char* path, TraverseState* state);

  // Reads the machine password of domain into password (size bytes; its
  // stored length, the NUL included, into *passwordLength), the last-change
  // time and the secure-channel type from the secrets database at path.
  int getMachineInfo(const char* path, const char* domain, char* password, size_t size, size_t* passwordLength,
                     uint64_t* lastChange, int* channelType);
  // Writes the three machine records of domain (password, the current time,
  // channelType) into the secrets database at path, created 0600 when absent.
  int setMachineInfo(const char* path, const char* domain, const char* password, int channelType);

  bool isLoaded() const { return m_loaded; }
  std::string libraryPath() const { return m_libPath; }

  // tdb's datum: a pointer to bytes and a byte count, passed by value.
  struct TdbData {
    unsigned char* dptr;
    size_t dsize;
  };

 private:
  // The public tdb interface (contexts kept opaque).
  typedef void* (*TdbOpenFn)(const char* name, int hashSize, int tdbFlags, int openFlags, mode_t mode);
  typedef int (*TdbCloseFn)(void* tdb);
  typedef TdbData (*TdbFetchFn)(void* tdb, TdbData key);
  typedef int (*TdbStoreFn)(void* tdb, TdbData key, TdbData value, int flag);
  typedef int (*TdbTraverseCallback)(void* tdb, TdbData key, TdbData value, void* privateData);
  typedef int (*TdbTraverseFn)(void* tdb, TdbTraverseCallback callback, void* privateData);
  // The higher-level entry points a library may offer beside them.
  typedef int (*LibTdbSetMachineInfoFn)(const char* path, const char* domain, const char* password, int channelType);
  typedef int (*LibTdbGetMachineInfoFn)(const char* path, const char* domain, char* password, size_t size,
                                        size_t* passwordLength, uint64_t* lastChange, int* channelType);
  typedef int (*LibTdbOpenFn)(const char* path, int openFlags, mode_t mode, void** handle);
  typedef int (*LibTdbCloseFn)(void* handle);
  typedef int (*LibTdbReadFn)(void* handle, const char* key, void* buffer, size_t size, size_t* length);
  typedef int (*LibTdbWriteFn)(void* handle, const char* key, const void* value, size_t length);
  typedef int (*LibTdbTraverseFn)(const char* path, TraverseState* state);

  static int libtdb_traverse_callback(void* tdb, TdbData key, TdbData value, void* privateData);
  void forgetEntryPoints();

  bool m_loaded = false;
  std::string m_libPath;
  void* m_lib = nullptr;  // the dlopen handle
  void* m_db = nullptr;   // the open database's context, null when none
  TdbOpenFn m_tdbOpen = nullptr;
  TdbCloseFn m_tdbClose = nullptr;
  TdbFetchFn m_tdbFetch = nullptr;
  TdbStoreFn m_tdbStore = nullptr;
  TdbTraverseFn m_tdbTraverse = nullptr;
  LibTdbSetMachineInfoFn m_setMachineInfo = nullptr;
  LibTdbGetMachineInfoFn m_getMachineInfo = nullptr;
  LibTdbOpenFn m_libOpen = nullptr;
  LibTdbCloseFn m_libClose = nullptr;
  LibTdbReadFn m_libRead = nullptr;
  LibTdbWriteFn m_libWrite = nullptr;
  LibTdbTraverseFn m_libTraverse = nullptr;
};

}  // namespace vorn

#endif  // JUVO_UTIL_INCLUDE_LIBTDBSO_H_
