// Helpers of the diagnostic program's tests: running a program (the
// installed tolvek) with extra environment, as another user or in another
// directory, capturing its exit code and both output streams; splitting
// output into lines; and the private host a run needs (a tmpfs over /var,
// /tmp and /etc/morvex, private resolver, hosts, name-service switch and
// Kerberos files, the host name client1, dnsmasq on 127.0.0.53 and .54).
#ifndef TESTS_SUPPORT_TOLVEK_TESTING_H_
#define TESTS_SUPPORT_TOLVEK_TESTING_H_

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/dns_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"

namespace tolvek_testing {

// The installed program under test (the staging copy of the install rule).
inline std::string tolvekPath() { return TOLVEK_INSTALLED; }

struct RunResult {
  int exitCode = -1;  // exit status; 128 + signal when killed
  std::string out;
  std::string err;
};

struct RunOptions {
  std::vector<std::string> env;  // "NAME=value" added; "NAME" alone removes NAME
  uid_t uid = static_cast<uid_t>(-1);  // run as this user (and its group) when set
  std::string cwd;                     // working directory when set
};

// Runs argv[0] (an absolute path) with standard input from /dev/null.
inline RunResult runProgram(const std::vector<std::string>& argv, const RunOptions& options = RunOptions()) {
  vorn_test::TempDir dir;
  const std::string outPath = dir.file("out"), errPath = dir.file("err");
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const std::string& e : options.env) {
      const size_t eq = e.find('=');
      if (eq == std::string::npos)
        ::unsetenv(e.c_str());
      else
        ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    if (options.uid != static_cast<uid_t>(-1)) {
      gid_t gid = options.uid;
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(options.uid) != 0) ::_exit(126);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    // A program that a mount hid, or that is missing: said, not an empty run.
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    ::_exit(127);
  }
  RunResult result;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = vorn_test::readFile(outPath);
  result.err = vorn_test::readFile(errPath);
  return result;
}

// The installed tolvek with arguments.
inline RunResult runTolvek(const std::vector<std::string>& args, const RunOptions& options = RunOptions()) {
  std::vector<std::string> argv{tolvekPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult result = runProgram(argv, options);
  if (result.exitCode == 127 && result.err.rfind("cannot run ", 0) == 0) ADD_FAILURE() << result.err;
  return result;
}

inline bool hasText(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

using net_testing::udpPortHeld;

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Whether some line matches the regular expression as a whole.
inline bool hasLine(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  for (const std::string& l : lines(text))
    if (std::regex_match(l, re)) return true;
  return false;
}

// The result line of a check: "CODE     : description...: " + word.
inline std::string resultPattern(const std::string& code, const std::string& word) {
  return code + " *: .{60}: " + word;
}

// The comment lines that follow the result line of the first check with
// this code (up to the empty line that ends them).
inline std::vector<std::string> commentsOf(const std::string& text, const std::string& code) {
  std::vector<std::string> all = lines(text), found;
  const std::regex head(code + " *: .*");
  for (size_t i = 0; i < all.size(); ++i) {
    if (!std::regex_match(all[i], head)) continue;
    for (size_t j = i + 1; j < all.size() && all[j].compare(0, 11, "         : ") == 0; ++j)
      found.push_back(all[j].substr(11));
    break;
  }
  return found;
}

// Where the network of a PrivateHost comes from.
enum HostNetwork {
  OWN_NETWORK,      // a network namespace of the host's own, made with it
  CURRENT_NETWORK,  // the one the test is in already (the program's shared
                    // peers' namespace, joined before the host is prepared)
};

// The host of one run: everything is private to the test process (mounts,
// host name and, unless made with CURRENT_NETWORK, network). Start the DNS
// servers with startDns after adding records to dns1 and dns2.
class PrivateHost {
 public:
  explicit PrivateHost(HostNetwork network = OWN_NETWORK)
      : m_ns(network == OWN_NETWORK ? new net_testing::PrivateNetns : nullptr) {}

  // Mounts and files; false (with the reason) when the host cannot be made.
  bool prepare(std::string* why) {
    if (::geteuid() != 0) return fail(why, "needs root");
    if (!vorn_test::havePrivateMounts()) return fail(why, "no private mounts: " + vorn_test::privateMountsReason());
    if (m_ns && !m_ns->ok()) return fail(why, "no network namespace: " + m_ns->reason());
    // /tmp first: every temporary directory of the test is made after it.
    for (const char* dir : {"/tmp", "/var", "/etc/morvex"})
      if (!vorn_test::mountTmpfs(dir, why)) return false;
    ::chmod("/tmp", 01777);
    if (::unshare(CLONE_NEWUTS) != 0) return fail(why, std::string("unshare(CLONE_NEWUTS): ") + std::strerror(errno));
    if (!setHostName("client1", why)) return false;
    // Until startDns names the test's servers, nothing outside answers.
    if (!resolvConf({"127.0.0.53"}, why)) return false;
    if (!dns_testing::bindHosts("127.0.0.1 localhost\n", why)) return false;
    if (!nsswitch("passwd: files\ngroup: files\nhosts: files dns\n", why)) return false;
    struct stat st;
    if (::stat("/etc/krb5.conf", &st) == 0 && !dns_testing::bindFileOver("/etc/krb5.conf", "", why)) return false;
    return true;
  }

  bool setHostName(const std::string& name, std::string* why) {
    if (::sethostname(name.c_str(), name.size()) != 0)
      return fail(why, std::string("sethostname: ") + std::strerror(errno));
    return true;
  }
  bool nsswitch(const std::string& text, std::string* why) {
    return dns_testing::bindFileOver("/etc/nsswitch.conf", text, why);
  }
  bool resolvConf(const std::vector<std::string>& servers, std::string* why) {
    return dns_testing::bindResolvConf(dns_testing::resolvConf(servers), why);
  }
  // Starts both servers and names them in resolv.conf (count 1: only the first).
  bool startDns(int count, std::string* why) {
    if (!dns1.start(why)) return false;
    if (count > 1 && !dns2.start(why)) return false;
    std::vector<std::string> servers{dns1.address()};
    if (count > 1) servers.push_back(dns2.address());
    return resolvConf(servers, why);
  }
  // The host's own network namespace (OWN_NETWORK only).
  net_testing::PrivateNetns& netns() { return *m_ns; }

  dns_testing::Dnsmasq dns1{"127.0.0.53"};
  dns_testing::Dnsmasq dns2{"127.0.0.54"};

 private:
  static bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
  }
  // Null for CURRENT_NETWORK.
  std::unique_ptr<net_testing::PrivateNetns> m_ns;
};

#define REQUIRE_PRIVATE_HOST(host)                                 \
  do {                                                             \
    std::string host_why_;                                         \
    if (!(host).prepare(&host_why_)) GTEST_SKIP() << host_why_;    \
  } while (0)

#define REQUIRE_DNS(host, count)                                   \
  do {                                                             \
    std::string dns_why_;                                          \
    if (!(host).startDns((count), &dns_why_)) GTEST_SKIP() << dns_why_; \
  } while (0)

// The report's structure: what each element may hold and carry.
inline const char* reportDtd() {
  return "<!ELEMENT tolvek (host, results)>\n"
         "<!ELEMENT host (address*, hostname*)>\n"
         "<!ATTLIST host name CDATA #REQUIRED os CDATA #REQUIRED version CDATA #REQUIRED>\n"
         "<!ELEMENT address EMPTY>\n"
         "<!ATTLIST address ip CDATA #REQUIRED>\n"
         "<!ELEMENT hostname EMPTY>\n"
         "<!ATTLIST hostname host CDATA #REQUIRED>\n"
         "<!ELEMENT results (result*)>\n"
         "<!ELEMENT result (comment*)>\n"
         "<!ATTLIST result test CDATA #REQUIRED desc CDATA #REQUIRED result (0|1|2|3) #REQUIRED>\n"
         "<!ELEMENT comment (#PCDATA)>\n";
}

// Whether the report document validates against reportDtd (xmllint);
// *why gets xmllint's complaints.
inline bool reportValidates(const std::string& document, std::string* why) {
  if (::access("/usr/bin/xmllint", X_OK) != 0) {
    *why = "xmllint missing";
    return false;
  }
  vorn_test::TempDir dir;
  vorn_test::writeFile(dir.file("tolvek.dtd"), reportDtd());
  vorn_test::writeFile(dir.file("r.xml"), document);
  RunResult r = runProgram({"/usr/bin/xmllint", "--noout", "--dtdvalid", dir.file("tolvek.dtd"), dir.file("r.xml")});
  *why = r.err;
  return r.exitCode == 0;
}

}  // namespace tolvek_testing

#endif  // TESTS_SUPPORT_TOLVEK_TESTING_H_
