// File utilities: renaming with a report, unique temporary files, whole-file
// reads and writes, and the gzip copy of a file.
#include "file_util.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "error_util.h"
#include "log.h"

namespace {

const size_t GZIP_BLOCK = 16384;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
typedef std::unique_ptr<FILE, FileCloser> FilePtr;

// Closes a gzip stream that was not closed (and checked) explicitly.
struct GzCloser {
  void operator()(gzFile_s* g) const { gzclose(g); }
};
typedef std::unique_ptr<gzFile_s, GzCloser> GzPtr;

}  // namespace

int renameFile(const std::string& from, const std::string& to) {
  if (from == to) return 0;
  int rc = ::rename(from.c_str(), to.c_str());
  if (rc != 0) {
    VORN_LOG(vorn::GetLogger("util.file"), vorn::Logger::INFO, "Unable to rename \"%s\" to \"%s\".", from.c_str(),
             to.c_str());
    std::fprintf(stderr, "Unable to rename \"%s\" to \"%s\".\n", from.c_str(), to.c_str());
  }
  return rc;
}

bool GzipFile(const char* source, const char* dest) {
  if (source == nullptr || dest == nullptr) return false;
  struct stat st;
  if (::stat(source, &st) != 0) return false;

  FilePtr in(std::fopen(source, "rb"));
  if (!in) return false;
  GzPtr out(gzopen(dest, "wb"));
  if (!out) return false;

  std::vector<char> block(GZIP_BLOCK);
  bool ok = true;
  size_t n;
  while ((n = std::fread(block.data(), 1, block.size(), in.get())) > 0) {
    if (gzwrite(out.get(), block.data(), static_cast<unsigned>(n)) != static_cast<int>(n)) {
      ok = false;
      break;
    }
  }
  if (std::ferror(in.get())) ok = false;
  // The trailer is written by gzclose: only its result says the file is whole.
  if (gzclose(out.release()) != Z_OK) ok = false;
  return ok;
}

namespace vorn {

int createUniqueFile(std::string& templ) {
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd >= 0) templ.assign(buf.data());
  return fd;
}

std::string readFile(const std::string& path, int* mode) {
  std::string content;
  {
    std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
    if (in) {
      std::ostringstream all;
      all << in.rdbuf();
      content = all.str();
    }
  }
  if (mode != nullptr) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) VORN_THROW_SYS(-1, errno, "OS call failed");
    *mode = static_cast<int>(st.st_mode);
  }
  return content;
}

void writeFile(const std::string& path, const std::string& content, const int* mode) {
  {
    std::ofstream out(path.c_str(), std::ios::out | std::ios::binary | std::ios::trunc);
    out << content;
  }
  if (mode != nullptr && ::chmod(path.c_str(), static_cast<mode_t>(*mode)) != 0)
    VORN_THROW_SYS(-1, errno, "OS call failed");
}

}  // namespace vorn
