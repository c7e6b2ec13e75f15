// The NTLM security support provider against the DC's own NTLMSSP server:
// a /usr/bin/python3 helper (ntlmssp_server.py beside this file) runs a
// gensec server over the sam.ldb of the Samba AD DC of tests/peers/samba-dc.sh
// that the cases share. It checks the logon with the password and with the
// NT hash stored directly, and with a password beyond the Basic Multilingual
// Plane, refuses a wrong password, reports the session key, and opens and
// makes signed and sealed messages.
#include "smb/utils/include/ntlmssp.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "juvo/util/include/kcrypt.h"
#include "juvo/util/include/netbuf.h"
#include "support/samba_dc_testing.h"
#include "support/testenv.h"
#include "support/wire_testing.h"

using wire_testing::hexOf;
using wire_testing::unhex;

namespace {

// The DC that every case of this program joins.
const samba_dc_testing::SharedSambaDc g_dc("SAMBA_DC_BASE=/tmp/juvo-ntlmssp-samba SAMBA_DC_MODEL=single");

const std::string HELPER = std::string(JUVO_TEST_SOURCE_DIR) + "/smb/utils/ntlmssp_server.py";

// One run of the helper: requests go to its standard input, answers come
// from its standard output, a line each.
class ServerHelper {
 public:
  ServerHelper(const std::string& smbConf, const std::string& log) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
      const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      if (err >= 0) ::dup2(err, 2);
      ::execl("/usr/bin/python3", "python3", HELPER.c_str(), smbConf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_to = in[1];
    m_from = ::fdopen(out[0], "r");
  }
  ~ServerHelper() {
    if (m_to >= 0) ::close(m_to);  // end of input ends the helper
    if (m_from != nullptr) std::fclose(m_from);
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
  }
  ServerHelper(const ServerHelper&) = delete;
  ServerHelper& operator=(const ServerHelper&) = delete;

  // Sends "verb HEX" and returns the answer line without its newline
  // (empty when the helper ended).
  std::string ask(const std::string& verb, const std::string& bytes) {
    const std::string line = verb + " " + hexOf(bytes) + "\n";
    if (m_to < 0 || ::write(m_to, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    return next();
  }
  std::string next() {
    std::string answer;
    char chunk[4096];
    while (m_from != nullptr && std::fgets(chunk, sizeof chunk, m_from) != nullptr) {
      answer += chunk;
      if (!answer.empty() && answer.back() == '\n') {
        answer.pop_back();
        break;
      }
    }
    return answer;
  }

 private:
  pid_t m_pid = -1;
  int m_to = -1;
  FILE* m_from = nullptr;
};

// The bytes after "verb " of an answer, or a failure naming the answer.
::testing::AssertionResult payload(const std::string& answer, const std::string& verb, std::string* out) {
  if (answer.compare(0, verb.size() + 1, verb + " ") != 0 && answer != verb)
    return ::testing::AssertionFailure() << "answer \"" << answer << "\", expected " << verb;
  *out = answer.size() > verb.size() ? unhex(answer.substr(verb.size() + 1)) : std::string();
  return ::testing::AssertionSuccess();
}

std::string le32(uint32_t v) {
  std::string s(4, '\0');
  vorn::putLE32(&s[0], v);
  return s;
}

// The first 8 bytes of HMAC-MD5 of the sequence number and the message.
std::string checksum(const vorn::HMacMD5& signing, uint32_t seq, const std::string& message) {
  const std::string s = le32(seq);
  return signing
      .hashParts(2, static_cast<const void*>(s.data()), static_cast<uint64_t>(4),
                 static_cast<const void*>(message.data()), static_cast<uint64_t>(message.size()))
      .substr(0, 8);
}

class NtlmSSPSamba : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/sbin/samba", X_OK) != 0) GTEST_SKIP() << "samba is not installed";
    std::string why;
    if (!m_dc.start(&why)) GTEST_SKIP() << "the Samba DC did not start: " << why;
    m_password = m_dc.value("SAMBA_DC_ADMIN_PASSWORD");
    m_domain = m_dc.value("SAMBA_DC_DOMAIN");
  }

  // NEGOTIATE, CHALLENGE and AUTHENTICATE between client and a new helper;
  // the helper's last answer ("done ACCOUNT KEY" or "refused STATUS").
  std::string logon(NtlmSSP& client, ServerHelper& server) {
    std::string negotiate, challenge, authenticate;
    client.genNegotiate(negotiate);
    EXPECT_TRUE(payload(server.ask("token", negotiate), "token", &challenge));
    client.setMsgType2(challenge);
    client.ntlmAuth3(authenticate);
    std::string answer = server.ask("token", authenticate);
    if (answer.compare(0, 5, "token") == 0) answer = server.next();
    return answer;
  }

  samba_dc_testing::SambaDc m_dc;
  std::string m_password;
  std::string m_domain;
};

TEST_F(NtlmSSPSamba, LogonWithPasswordOrNtHash) {
  enum Secret { PASSWORD, NT_HASH, WRONG_PASSWORD };
  for (const Secret secret : {PASSWORD, NT_HASH, WRONG_PASSWORD}) {
    SCOPED_TRACE(secret);
    ServerHelper server(m_dc.value("SAMBA_DC_SMB_CONF"), m_dc.file("helper.log"));
    const std::string password = secret == WRONG_PASSWORD ? m_password + "x" : m_password;
    NtlmSSP client;
    if (secret == NT_HASH) {
      // The RPC provider's way: no password, the account's NT hash stored.
      client.init(m_domain, "WS1", "Administrator", vorn::MlockString(), NTLMSSP_RPC_FLAGS, 2, false);
      const std::string hash = NtPasswordHash(password);
      client.setNtHash(vorn::MlockString(hash.data(), hash.size()));
    } else {
      client.init(m_domain, "WS1", "Administrator", vorn::MlockString(password.data(), password.size()),
                  NTLMSSP_RPC_FLAGS, 2, false);
    }
    const std::string answer = logon(client, server);
    if (secret == WRONG_PASSWORD) {
      EXPECT_EQ("refused 0xc000006a", answer);  // NT_STATUS_WRONG_PASSWORD
    } else {
      // The server's session key is the exported session key.
      EXPECT_EQ("done Administrator " +
                    hexOf(std::string(client.exportedSessionKey().data(), client.exportedSessionKey().size())),
                answer);
    }
  }
}

// A password with characters past U+FFFF (U+1F600, U+20BB7), set with the
// DC's own tool: the DC keeps the NT hash of its UTF-16 with the surrogate
// pairs, and the logon with the password meets it.
TEST_F(NtlmSSPSamba, LogonWithPasswordBeyondTheBasicPlane) {
  const std::string password = "Passw0rd.\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7";
  m_dc.tool("samba-tool user delete astral");  // what an earlier run left
  ASSERT_EQ(0, m_dc.tool("samba-tool user add astral 'Plain.Passw0rd1'"));
  ASSERT_EQ(0, m_dc.tool("samba-tool user setpassword astral --newpassword='" + password + "'"));
  ServerHelper server(m_dc.value("SAMBA_DC_SMB_CONF"), m_dc.file("helper.log"));
  NtlmSSP client(m_domain, "WS1", "astral", vorn::MlockString(password.data(), password.size()), NTLMSSP_RPC_FLAGS,
                 2, false);
  const std::string answer = logon(client, server);
  EXPECT_EQ("done astral " +
                hexOf(std::string(client.exportedSessionKey().data(), client.exportedSessionKey().size())),
            answer);
}

TEST_F(NtlmSSPSamba, SignedAndSealedMessagesBothWays) {
  ServerHelper server(m_dc.value("SAMBA_DC_SMB_CONF"), m_dc.file("helper.log"));
  NtlmSSP client(m_domain, "WS1", "Administrator", vorn::MlockString(m_password.data(), m_password.size()),
                 NTLMSSP_RPC_FLAGS, 2, false);
  ASSERT_EQ("done Administrator", logon(client, server).substr(0, 18));
  for (uint32_t seq = 0; seq < 3; ++seq) {
    SCOPED_TRACE(seq);
    // A request: the signature (version, sealed checksum, sequence number)
    // and the sealed message; the message is sealed first, then the
    // checksum, on one stream.
    const std::string request = "request number " + std::to_string(seq) + " from the client";
    vorn::NetBuf buf;
    buf.putString(request, false);
    buf.putString(checksum(client.clientSigning(), seq, request), false);
    buf.setCursor(0);
    client.seal(buf, request.size());
    client.seal(buf, 8);
    const std::string sealed(reinterpret_cast<const char*>(buf.getStart()), buf.getLength());
    const std::string token = le32(1) + sealed.substr(request.size()) + le32(seq) + sealed.substr(0, request.size());
    std::string opened;
    EXPECT_TRUE(payload(server.ask("unwrap", token), "plain", &opened));
    EXPECT_EQ(request, opened);

    // A response of the server: the message is unsealed first, then the
    // checksum, which the server signing object confirms.
    const std::string response = "response " + std::to_string(seq);
    std::string wrapped;
    ASSERT_TRUE(payload(server.ask("wrap", response), "wrapped", &wrapped));
    ASSERT_EQ(16u + response.size(), wrapped.size());
    EXPECT_EQ(hexOf(le32(1)), hexOf(wrapped.substr(0, 4)));
    EXPECT_EQ(hexOf(le32(seq)), hexOf(wrapped.substr(12, 4)));
    vorn::NetBuf in;
    in.putString(wrapped.substr(16), false);
    in.putString(wrapped.substr(4, 8), false);
    in.setCursor(0);
    client.unseal(in, response.size());
    client.unseal(in, 8);
    const std::string clear(reinterpret_cast<const char*>(in.getStart()), in.getLength());
    EXPECT_EQ(response, clear.substr(0, response.size()));
    EXPECT_EQ(hexOf(checksum(client.serverSigning(), seq, response)), hexOf(clear.substr(response.size())));
  }
}

}  // namespace
