// The file client against the Samba AD DC of tests/peers/samba-dc.sh in each
// dialect it can be told to speak: as provisioned (SMB 3.0, signing
// mandatory), SMB 2.002 only, NT1 only (MD5 signing), and SMB 3.0 with
// encryption required. One DC, restarted once per configuration. Each case
// opens the srvsvc pipe on IPC$ and runs a bind through it, then works on
// netlogon and checks what it did against the DC's disk, smbclient and
// samba-tool.
#include "smb/client/include/smbfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/kerb_wrap.h"
#include "smb/client/include/smbexception.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"

namespace {

samba_dc_testing::OwnDcEnvironment* const g_env =
    samba_dc_testing::OwnDcEnvironment::add("SAMBA_DC_BASE=/tmp/juvo-smbfile-samba SAMBA_DC_MODEL=single");

struct Dialect {
  const char* name;
  const char* restart;          // restartWith words; "" = as first started
  const char* algorithm;        // the signing algorithm the packet layer reports
  int version;                  // getSmbVersion
  const char* smbclientOption;  // what smbclient needs to speak it
};

const Dialect DIALECTS[] = {
    {"Smb30", "", "aes-128-cmac", 2, ""},
    {"Smb2002", "SAMBA_DC_CONF_EXTRA='server max protocol = SMB2_02'", "hmac-sha256", 2, ""},
    {"Nt1", "SAMBA_DC_CONF_EXTRA='server min protocol = NT1\nserver max protocol = NT1'", "md5", 1,
     " --option='client min protocol = NT1' --option='client max protocol = NT1'"},
    {"Smb30Encrypted", "SAMBA_DC_CONF_EXTRA='server smb encrypt = required'", "aes-128-cmac", 2, ""},
};

// What the DC runs with now (the restart words of its last start).
std::string g_running;

void PrintTo(const Dialect& d, std::ostream* os) { *os << d.name; }

std::string md5Of(const std::string& path) {
  const std::string out = vorn_test::commandOutput("md5sum '" + path + "' 2>/dev/null");
  return out.substr(0, out.find(' '));
}

// A DCE/RPC bind of srvsvc 3.0 over NDR, call id 1.
void putSrvsvcBind(vorn::NetBuf& pdu) {
  static const uint8_t srvsvc[16] = {0xc8, 0x4f, 0x32, 0x4b, 0x70, 0x16, 0xd3, 0x01,
                                     0x12, 0x78, 0x5a, 0x47, 0xbf, 0x6e, 0xe1, 0x88};
  static const uint8_t ndr[16] = {0x04, 0x5d, 0x88, 0x8a, 0xeb, 0x1c, 0xc9, 0x11,
                                  0x9f, 0xe8, 0x08, 0x00, 0x2b, 0x10, 0x48, 0x60};
  pdu.putUint8(5);      // version
  pdu.putUint8(0);      // minor
  pdu.putUint8(11);     // bind
  pdu.putUint8(3);      // first and last fragment
  pdu.putUint32(0x10);  // little-endian, ASCII, IEEE
  pdu.putUint16(72);    // fragment length
  pdu.putUint16(0);     // auth length
  pdu.putUint32(1);     // call id
  pdu.putUint16(4280);  // max transmit
  pdu.putUint16(4280);  // max receive
  pdu.putUint32(0);     // association group
  pdu.putUint8(1);      // one context
  pdu.putUint8(0);
  pdu.putUint16(0);
  pdu.putUint16(0);  // context id
  pdu.putUint8(1);   // one transfer syntax
  pdu.putUint8(0);
  pdu.putBytes(srvsvc, 16);
  pdu.putUint32(3);
  pdu.putBytes(ndr, 16);
  pdu.putUint32(2);
}

class SmbFileSambaTest : public ::testing::TestWithParam<Dialect> {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_MOUNTS();
    if (!g_env->ok()) GTEST_SKIP() << g_env->reason();
    if (g_running != GetParam().restart) {
      std::string why;
      ASSERT_TRUE(dc().restartWith(GetParam().restart, &why)) << why;
      g_running = GetParam().restart;
    }
    m_host = dc().value("SAMBA_DC_HOSTNAME");
    m_cache = "FILE:" + dc().file("admin.cc");
    std::string why;
    ASSERT_TRUE(dc().useAsAdministrator(m_cache, &why)) << why;
    ASSERT_TRUE(vorn_test::mountTmpfs("/etc/morvex", &why)) << why;
    ASSERT_TRUE(vorn_test::mountTmpfs("/var/log", &why)) << why;
    log_testing::loadConfig(log_testing::fileConfig("log.com.olvanti.smb.smbclient: TRACE\n"));
    m_dir = netlogonDir() + "/work61";
    vorn_test::runCommand("rm -rf '" + m_dir + "'");
  }
  void TearDown() override {
    if (!m_dir.empty()) vorn_test::runCommand("rm -rf '" + m_dir + "'");
    ::unsetenv("KRB5CCNAME");
    ::unsetenv("KRB5_CONFIG");
  }

  vorn::SMBClientPtr client(const std::string& share, const char* service = nullptr) {
    return vorn::SMBClientPtr(new vorn::SMBClient("samdom.test", "//" + m_host + "/" + share, service,
                                                  m_cache.c_str(), nullptr, nullptr, EMPTY_CBDATA, nullptr,
                                                  nullptr));
  }

  // smbclient on netlogon with Kerberos; its exit code, its output in *out.
  int smbclient(const std::string& commands, std::string* out = nullptr) {
    const std::string log = dc().file("smbclient.out");
    const int rc = vorn_test::runCommand("smbclient -N -s /dev/null --use-kerberos=required" +
                                         std::string(GetParam().smbclientOption) + " //" + m_host +
                                         "/netlogon -c '" + commands + "' </dev/null >'" + log + "' 2>&1");
    if (out) *out = vorn_test::readFile(log);
    return rc;
  }

  std::string netlogonDir() const {
    return dc().value("SAMBA_DC_DIR") + "/dc/state/sysvol/" + dc().value("SAMBA_DC_DNSDOMAIN") + "/scripts";
  }

  samba_dc_testing::SambaDc& dc() const { return g_env->dc(); }

  // The parts of the one case of a configuration (one restart each).
  void pipeBindOnIpc();
  void netlogonFileOperations();
  void searchOverSeventyNames();

  std::string m_host;
  std::string m_cache;
  std::string m_dir;
};

void SmbFileSambaTest::pipeBindOnIpc() {
  vorn::SMBClientPtr ipc = client("IPC$", "IPC");
  ipc->connectTree();
  vorn::SmbPacketPtr packet = ipc->getPacket();
  EXPECT_EQ(GetParam().version, packet->getSmbVersion());
  EXPECT_EQ(GetParam().algorithm, packet->getSigningAlgorithm());
  vorn::SmbFHPtr pipe = ipc->openFile("\\srvsvc", 1, 0, 0x2019F, 0, 0, 0x400040, 0x3, 0, 2);
  ASSERT_TRUE(pipe->handle.isSet());

  vorn::NetBuf bind, reply;
  putSrvsvcBind(bind);
  ipc->transaction(pipe, bind, reply, 4280);
  const uint32_t at = reply.getOffset();
  EXPECT_EQ(5, reply.getUint8At(at));
  EXPECT_EQ(12, reply.getUint8At(at + 2));  // bind_ack
  EXPECT_EQ(1u, reply.getUint32At(at + 12));

  ipc->closeFile(pipe);
  EXPECT_FALSE(pipe->handle.isSet());

  // The same bind as a write and a read of a pipe opened again.
  pipe = ipc->openFile("\\srvsvc", 1, 0, 0x2019F, 0, 0, 0x400040, 0x3, 0, 2);
  vorn::NetBuf again;
  putSrvsvcBind(again);
  again.putUint32At(2, 12);  // call id 2
  ipc->write(pipe, 0, again);
  vorn::NetBuf fragment;
  const uint32_t got = ipc->read(pipe, fragment, 0, packet->getMaxWriteSize() - 76);
  ASSERT_GE(got, 16u);
  EXPECT_EQ(12, fragment.getUint8At(2));
  EXPECT_EQ(got, fragment.getUint16At(8));
  EXPECT_EQ(2u, fragment.getUint32At(12));

  ipc->closeFile(pipe);
  EXPECT_FALSE(pipe->handle.isSet());
  ipc->closeFile(vorn::SmbFHPtr());  // an empty handle does nothing
  ipc->disconnect();
  EXPECT_FALSE(ipc->getTree(false)->isConnected());
}

void SmbFileSambaTest::netlogonFileOperations() {
  vorn::SMBClientPtr share = client("netlogon");
  share->makeDirectory("work61");
  struct stat st;
  ASSERT_EQ(0, ::stat(m_dir.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // A 1 MiB copy each way, compared with what smbclient moves.
  const std::string local = dc().file("mib.bin");
  ASSERT_EQ(0, vorn_test::runCommand("head -c 1048576 /dev/urandom >'" + local + "'"));
  FILE* src = std::fopen(local.c_str(), "r");
  ASSERT_TRUE(src);
  share->putRemoteFile("work61\\mib.bin", src, false);
  std::fclose(src);
  EXPECT_EQ(md5Of(local), md5Of(m_dir + "/mib.bin"));
  const std::string viaSmbclient = dc().file("mib.smbclient");
  std::string out;
  ASSERT_EQ(0, smbclient("get work61\\mib.bin " + viaSmbclient, &out)) << out;
  EXPECT_EQ(md5Of(local), md5Of(viaSmbclient));

  ASSERT_EQ(0, smbclient("put " + local + " work61\\from-smbclient.bin", &out)) << out;
  const std::string fetched = dc().file("mib.fetched");
  FILE* dst = std::fopen(fetched.c_str(), "w");
  ASSERT_TRUE(dst);
  share->getRemoteFile("work61\\from-smbclient.bin", dst, false);
  std::fclose(dst);
  EXPECT_EQ(md5Of(local), md5Of(fetched));

  // Line ends: "a\nb" goes as "a\r\nb" and comes back.
  const std::string text = dc().file("text.txt");
  vorn_test::writeFile(text, "a\nb");
  src = std::fopen(text.c_str(), "r");
  share->putRemoteFile("work61\\text.txt", src, true);
  std::fclose(src);
  EXPECT_EQ("a\r\nb", vorn_test::readFile(m_dir + "/text.txt"));
  const std::string textBack = dc().file("text.back");
  dst = std::fopen(textBack.c_str(), "w");
  share->getRemoteFile("work61\\text.txt", dst, true);
  std::fclose(dst);
  EXPECT_EQ("a\nb", vorn_test::readFile(textBack));

  // The size of a path query of the stream class is the disk's.
  vorn::FileInfo stream(vorn::FileStreamInformation);
  share->queryPathInfo("work61\\mib.bin", stream);
  ASSERT_EQ(0, ::stat((m_dir + "/mib.bin").c_str(), &st));
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), stream.endOfFile);

  // Rename: onto an existing name it fails with the server's status, to a
  // new name it moves the file. A failed rename leaves its handle open until
  // its client goes, so it runs on a client of its own.
  try {
    client("netlogon")->renameFile("work61\\text.txt", "work61\\mib.bin", 0x16);
    ADD_FAILURE() << "a rename replaced an existing file";
  } catch (const vorn::SMBException& e) {
    EXPECT_EQ(static_cast<int>(0xC0000035), e.rc()) << e.what();  // STATUS_OBJECT_NAME_COLLISION
  }
  EXPECT_EQ("a\r\nb", vorn_test::readFile(m_dir + "/text.txt"));
  share->renameFile("work61\\text.txt", "work61\\renamed.txt", 0x16);
  EXPECT_NE(0, ::access((m_dir + "/text.txt").c_str(), F_OK));
  EXPECT_EQ("a\r\nb", vorn_test::readFile(m_dir + "/renamed.txt"));

  // The security descriptor of a file: SMB1 only, as samba-tool reads it.
  vorn::SmbFHPtr fh = share->openFile("work61\\renamed.txt", 1, 0, 0x20080, 0, 0, 0, 0x7, 0, 2);
  vorn::SecurityDescriptor sd(1, 0);
  if (GetParam().version == 1) {
    share->ntTransGetSecDesc(fh, 0x7, sd);
    const std::string sddl = vorn_test::commandOutput("samba-tool ntacl get --as-sddl -s " +
                                                      dc().value("SAMBA_DC_SMB_CONF") + " '" + m_dir +
                                                      "/renamed.txt' 2>/dev/null");
    const std::string parsed = dc().python(
        "from samba.dcerpc import security\n"
        "d = security.descriptor.from_sddl(sys.argv[1].strip(), security.dom_sid(db.get_domain_sid()))\n"
        "print(str(d.owner_sid), str(d.group_sid), len(d.dacl.aces))\n",
        "'" + sddl + "'");
    std::ostringstream ours;
    ours << sd.getOwner().toString() << " " << sd.getGroup().toString() << " " << sd.getDacl().aceCount() << "\n";
    EXPECT_EQ(parsed, ours.str()) << sddl;
  } else {
    try {
      share->ntTransGetSecDesc(fh, 0x7, sd);
      ADD_FAILURE() << "a security descriptor over SMB2";
    } catch (const vorn::SMBException& e) {
      EXPECT_EQ(12, e.rc());
      EXPECT_STREQ("This dialect is currently not implemented in SMB2.", e.what());
    }
  }
  share->closeFile(fh);

  // Delete and rmdir, as smbclient then sees them.
  share->deleteFile("work61\\renamed.txt");
  share->deleteFile("work61\\mib.bin");
  share->deleteFile("work61\\from-smbclient.bin");
  EXPECT_NE(0, ::access((m_dir + "/renamed.txt").c_str(), F_OK));
  share->removeDirectory("work61");
  EXPECT_NE(0, ::access(m_dir.c_str(), F_OK));
  ASSERT_NE(0, smbclient("ls work61\\*", &out));
  EXPECT_NE(std::string::npos, out.find("NT_STATUS_OBJECT_NAME_NOT_FOUND")) << out;
}

void SmbFileSambaTest::searchOverSeventyNames() {
  ASSERT_EQ(0, ::mkdir(m_dir.c_str(), 0777));
  for (int i = 0; i < 70; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.txt", i);
    vorn_test::writeFile(m_dir + "/" + name, std::string(static_cast<size_t>(10 + i), 'x'), 0666);
  }
  std::string out;
  ASSERT_EQ(0, smbclient("ls work61\\f*", &out)) << out;
  std::set<std::string> listed;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first;
    if (words >> first && first.size() == 7 && first[0] == 'f' && first.substr(3) == ".txt") listed.insert(first);
  }
  ASSERT_EQ(70u, listed.size()) << out;

  vorn::SMBClientPtr share = client("netlogon");
  share->connectTree();
  std::set<std::string> seen;
  {
    vorn::SMBSrchList search(share.get(), "work61", "f*", 0x16, vorn::FileBothDirectoryInformation);
    vorn::FileInfo entry(vorn::FileBothDirectoryInformation);
    while (search.next(entry)) seen.insert(entry.fileName);
    EXPECT_TRUE(search.record().endOfSearch);
    if (GetParam().version == 2) {
      ASSERT_TRUE(search.record().dirHandle);
      EXPECT_EQ(0x81u, search.record().dirHandle->desiredAccess);
      EXPECT_EQ(0x3u, search.record().dirHandle->shareAccess);
    } else {
      EXPECT_FALSE(search.record().dirHandle);
    }
  }
  EXPECT_EQ(listed, seen);
  if (GetParam().version == 1) {
    // SMB1 counts entries: a batch is used up when all of its count went out.
    std::vector<unsigned> batches;
    for (const std::string& line : log_testing::loggerLines("com.olvanti.smb.smbclient")) {
      unsigned handed = 0, count = 0;
      if (std::sscanf(line.c_str(), "TRACE SMBSrchList::nextEntry: m_curCount=%u  responseCount=%u", &handed,
                      &count) == 2 &&
          handed == count && count != 0)
        batches.push_back(count);
    }
    EXPECT_EQ((std::vector<unsigned>{32, 32, 6}), batches);
  }

  // A pattern nothing matches ends at once.
  vorn::SMBSrchList none(share.get(), "work61", "zz*", 0x16, vorn::FileBothDirectoryInformation);
  vorn::FileInfo entry(vorn::FileBothDirectoryInformation);
  EXPECT_FALSE(none.next(entry));
}

TEST_P(SmbFileSambaTest, EveryOperation) {
  {
    SCOPED_TRACE("srvsvc on IPC$");
    pipeBindOnIpc();
  }
  {
    SCOPED_TRACE("netlogon file operations");
    netlogonFileOperations();
  }
  vorn_test::runCommand("rm -rf '" + m_dir + "'");
  {
    SCOPED_TRACE("search over seventy names");
    searchOverSeventyNames();
  }
}

INSTANTIATE_TEST_SUITE_P(Dialects, SmbFileSambaTest, ::testing::ValuesIn(DIALECTS),
                         [](const ::testing::TestParamInfo<Dialect>& info) { return std::string(info.param.name); });

}  // namespace
