// Replays a fuzz target's seed corpus: every file under the directories (or
// the files) named on the command line is fed once to LLVMFuzzerTestOneInput.
// A crash or a sanitizer report fails the run.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int runFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return 1;
}

static int runPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    std::fprintf(stderr, "no such corpus: %s\n", path.c_str());
    return -1;
  }
  if (!S_ISDIR(st.st_mode)) return runFile(path);
  int n = 0;
  DIR* d = ::opendir(path.c_str());
  if (!d) return -1;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    int r = runPath(path + "/" + name);
    if (r < 0) {
      ::closedir(d);
      return r;
    }
    n += r;
  }
  ::closedir(d);
  return n;
}

int main(int argc, char** argv) {
  int total = 0;
  // The empty input always runs once.
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(""), 0);
  for (int i = 1; i < argc; ++i) {
    int r = runPath(argv[i]);
    if (r < 0) return 1;
    total += r;
  }
  std::printf("replayed %d inputs\n", total);
  return 0;
}
