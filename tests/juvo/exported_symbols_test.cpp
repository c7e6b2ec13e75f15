// The dynamic symbols of libjuvo.so against the allow-list of
// juvo/exported_symbols.txt: the shared library exports its API and nothing
// else (no file-local helper, no template instance of the standard library).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string LIBRARY = std::string(JUVO_TEST_BINARY_DIR) + "/../juvo/libjuvo.so";
const std::string ALLOW_LIST = std::string(JUVO_TEST_SOURCE_DIR) + "/../juvo/exported_symbols.txt";

// The lines a command prints; empty when it cannot run.
std::vector<std::string> commandLines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return lines;
  char buf[8192];
  while (std::fgets(buf, sizeof buf, out) != nullptr) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  ::pclose(out);
  return lines;
}

// The entries of the allow-list, comments and blank lines dropped.
std::vector<std::string> allowList() {
  std::vector<std::string> entries;
  std::ifstream in(ALLOW_LIST);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    line.erase(0, line.find_first_not_of(" \t"));
    line.erase(line.find_last_not_of(" \t") + 1);
    if (!line.empty()) entries.push_back(line);
  }
  return entries;
}

// What a demangled symbol names: its type data stands for the class.
std::string namedEntity(const std::string& symbol) {
  for (const char* prefix : {"typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for ", "guard variable for ",
                             "TLS wrapper function for ", "TLS init function for "}) {
    const std::string p(prefix);
    if (symbol.compare(0, p.size(), p) == 0) return symbol.substr(p.size());
  }
  // A function template instance begins with its return type; a conversion
  // operator has a blank of its own.
  if (symbol.find("operator ") != std::string::npos) return symbol;
  int depth = 0;
  size_t lastSpace = std::string::npos;
  for (size_t i = 0; i < symbol.size() && !(depth == 0 && symbol[i] == '('); ++i) {
    if (symbol[i] == '<') ++depth;
    if (symbol[i] == '>') --depth;
    if (symbol[i] == ' ' && depth == 0) lastSpace = i;
  }
  return lastSpace == std::string::npos ? symbol : symbol.substr(lastSpace + 1);
}

// Whether the entry (ns::*, Name, Prefix*, *Suffix) allows the demangled symbol.
bool allows(const std::string& entry, const std::string& symbol) {
  const std::string entity = namedEntity(symbol);
  if (entry.size() > 3 && entry.compare(entry.size() - 3, 3, "::*") == 0)
    return entity.compare(0, entry.size() - 1, entry, 0, entry.size() - 1) == 0;
  static const std::regex leading("^[A-Za-z_][A-Za-z0-9_]*");
  std::smatch m;
  if (!std::regex_search(entity, m, leading)) return false;
  const std::string name = m.str();
  const std::string rest = entity.substr(name.size());
  // A name alone, a function's parameter list, a member, or the ABI tag.
  if (!(rest.empty() || rest[0] == '(' || rest.compare(0, 2, "::") == 0 || rest.compare(0, 11, "[abi:cxx11]") == 0))
    return false;
  if (entry.back() == '*') return name.compare(0, entry.size() - 1, entry, 0, entry.size() - 1) == 0;
  if (entry.front() == '*') {
    const std::string suffix = entry.substr(1);
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  }
  return name == entry;
}

// Symbols that the link editor itself defines.
bool linkerSymbol(const std::string& name) {
  return name == "_init" || name == "_fini" || name == "_edata" || name == "_end" || name == "__bss_start";
}

class ExportedSymbolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (commandLines("command -v nm").empty()) GTEST_SKIP() << "nm (binutils) is not installed";
    m_symbols = commandLines("nm -DC --defined-only '" + LIBRARY + "' | cut -d' ' -f3-");
    ASSERT_FALSE(m_symbols.empty()) << "no dynamic symbols listed for " << LIBRARY;
    m_entries = allowList();
    ASSERT_FALSE(m_entries.empty()) << "cannot read " << ALLOW_LIST;
  }

  bool exported(const std::string& symbol) const {
    for (const std::string& s : m_symbols)
      if (s == symbol) return true;
    return false;
  }

  std::vector<std::string> m_symbols;  // demangled
  std::vector<std::string> m_entries;
};

TEST_F(ExportedSymbolsTest, EveryExportedSymbolIsOnTheAllowList) {
  std::vector<std::string> stray;
  for (const std::string& symbol : m_symbols) {
    if (linkerSymbol(symbol)) continue;
    bool allowed = false;
    for (const std::string& entry : m_entries)
      if ((allowed = allows(entry, symbol))) break;
    if (!allowed) stray.push_back(symbol);
  }
  std::string listed;
  for (size_t i = 0; i < stray.size() && i < 40; ++i) listed += "\n  " + stray[i];
  EXPECT_TRUE(stray.empty()) << stray.size() << " symbols exported beyond the allow-list:" << listed;
}

TEST_F(ExportedSymbolsTest, TheApiIsExportedAndTheProcessResolverIsNot) {
  // The namespace, the type data of the exceptions, a C entry point of the
  // trusted opening and a Kerberos callback.
  for (const char* symbol : {"vorn::GetLogger(char const*, bool)", "typeinfo for VORNException",
                             "typeinfo for vorn::NetBufException", "SecureOpenForReading", "zav_krb5_trace_cb",
                             "zav_krb5_c_encrypt", "typeinfo for vorn::KCrypt",
                             "DesEncrypt14(std::__cxx11::basic_string<char, std::char_traits<char>, "
                             "std::allocator<char> > const&, unsigned char const*, unsigned char*, int)"})
    EXPECT_TRUE(exported(symbol)) << symbol;
  // The mechanism identifiers, under their plain names.
  for (const char* symbol : {"GSS_SPNEGO_OID", "KERBEROS_OID", "KERBEROS_BAD_OID", "NTLMSSP_OID", "NEGOEX_OID"})
    EXPECT_TRUE(exported(symbol)) << symbol;
  // The replacement C entry points belong to the programs that want them.
  for (const char* symbol : {"getaddrinfo", "freeaddrinfo", "gethostbyname", "random", "srand"})
    EXPECT_FALSE(exported(symbol)) << symbol;
}

// The role SQL functions are C functions in the dynamic tables of the shared
// library and of the diagnostic program.
TEST_F(ExportedSymbolsTest, TheRoleSqlFunctionsAreExportedByTheLibraryAndTolvek) {
  const std::string tolvek = std::string(JUVO_TEST_BINARY_DIR) + "/../cli/tolvek/tolvek";
  const std::vector<std::string> program = commandLines("nm -D --defined-only '" + tolvek + "' | cut -d' ' -f3-");
  ASSERT_FALSE(program.empty()) << "no dynamic symbols listed for " << tolvek;
  for (const char* symbol : {"IsMember", "IsLocalMember", "TimeBoxFunc", "IsAlwaysPermitLoginRole"}) {
    EXPECT_TRUE(exported(symbol)) << symbol;
    EXPECT_NE(std::find(program.begin(), program.end(), symbol), program.end()) << "tolvek: " << symbol;
  }
}

TEST(ExportedSymbolsAllowList, EntryFormsMatchAsDocumented) {
  struct Case {
    const char* entry;
    const char* symbol;
    bool allowed;
  } cases[] = {
      {"vorn::*", "vorn::Mutex::lock()", true},
      {"vorn::*", "typeinfo for vorn::NetBuf", true},
      {"vorn::*", "std::vector<vorn::Sid, std::allocator<vorn::Sid> >::~vector()", false},
      {"DnsHostLookup", "DnsHostLookup(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > "
                        "const&, bool, bool)",
       true},
      {"DnsAlive", "DnsAliveState()", false},
      {"KerberosContext", "vtable for KerberosContext", true},
      {"KerberosContext", "KerberosContext::clone()", true},
      {"Local*", "LocalFindPasswdByName", true},
      {"ErrnoText", "ErrnoText[abi:cxx11](int)", true},
      {"vorn::*", "vorn::ADAttribute::operator std::__cxx11::basic_string<char, std::char_traits<char>, "
                  "std::allocator<char> >() const",
       true},
      {"Local*", "vorn::LocalThing()", false},
      {"*_ATTR", "ROLES_ATTR[abi:cxx11]", true},
      {"*_ATTR", "ROLES_ATTRS", false},
      {"krb5_*", "krb5_dc_locator_callback", true},
      {"vorn::*", "void vorn::detail::wipeStorage<std::__cxx11::basic_string<char, std::char_traits<char>, "
                  "std::allocator<char> > >(std::__cxx11::basic_string<char, std::char_traits<char>, "
                  "std::allocator<char> >&)",
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.allowed, allows(c.entry, c.symbol)) << c.entry << " / " << c.symbol;
}

}  // namespace
