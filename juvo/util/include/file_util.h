// File utilities of the base library: renaming with a report, unique
// temporary files, whole-file reads and writes and the gzip copy that log
// rotation uses for its compressed backups.
#ifndef JUVO_UTIL_FILE_UTIL_H
#define JUVO_UTIL_FILE_UTIL_H

#include <string>

// Renames from to to with rename(2). Equal names: nothing happens, 0. On
// failure logs INFO on "util.file" and writes the same text to standard
// error, and returns rename's result. Never throws.
int renameFile(const std::string& from, const std::string& to);

// Copies the file at source into a new gzip file at dest (created or
// replaced). True when the copy was written completely; false when either
// path is missing, the source does not exist or any open, read, write or
// close failed (a partial destination may then be left behind).
bool GzipFile(const char* source, const char* dest);

namespace vorn {

// Creates a new file from a template ending in "XXXXXX" as mkstemp does
// (mode 0600, read-write). Returns the descriptor and stores the created name
// in templ; -1 with errno set on failure (templ unchanged).
int createUniqueFile(std::string& templ);

// The whole content of the file (empty when it cannot be opened). With mode,
// also stores the file's st_mode; a failing stat throws vorn::SystemException
// "OS call failed: <error text>" (-1).
std::string readFile(const std::string& path, int* mode = nullptr);

// Replaces the file's content (open, write and close failures are not
// reported). With mode, then chmods the path to it; a failing chmod throws
// vorn::SystemException "OS call failed: <error text>" (-1).
void writeFile(const std::string& path, const std::string& content, const int* mode = nullptr);

}  // namespace vorn

#endif  // JUVO_UTIL_FILE_UTIL_H
