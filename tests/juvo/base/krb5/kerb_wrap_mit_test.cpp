// The transport the program's settings give a KerberosContext, seen in the
// "krb5.trace" lines of a TGT request to the MIT KDC of tests/peers/.
#include "juvo/base/include/kerb_wrap.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dns_testing.h"
#include "support/log_testing.h"
#include "support/mit_kdc_testing.h"
#include "support/net_testing.h"
#include "support/testenv.h"

namespace {

// Requests TGTs by password from a local KDC inside a private network namespace and reads from the
// log which transport libkrb5 used. SetUp has to bring up the namespace and the KDC first, because
// the KDC's krb5.conf is the file that both KRB5_CONFIG and the program's own key then name. For
// each case tgt loads the settings, makes a new context under them and returns the library's code,
// and the test looks only at trace lines that this request added.
class KerberosTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_NETNS(m_ns);
    REQUIRE_PRIVATE_MOUNTS();
    JOIN_MIT_KDC_WITH_RESOLVER(m_kdc);
    std::string err;
    m_conf = m_kdc.kdcFile("krb5.conf");
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("KRB5_CONFIG"); }

  // alice's TGT through a KerberosContext made under keys; the result.
  krb5_error_code tgt(const std::string& keys) {
    log_testing::loadConfig(log_testing::fileConfig("log: DEBUG\nkelvard.krb5.conf.file: " + m_conf + "\n" + keys));
    KerberosContext kctx;
    krb5_principal client = nullptr;
    krb5_creds creds;
    // Zeroed before anything can fail, since the free below also runs when the name did not parse
    // and creds was never filled.
    memset(&creds, 0, sizeof(creds));
    krb5_error_code rc = krb5_parse_name(kctx.context, "alice@MIT.TEST", &client);
    if (rc == 0)
      rc = krb5_get_init_creds_password(kctx.context, &creds, client, m_kdc.password().c_str(), nullptr, nullptr, 0,
                                        nullptr, nullptr);
    krb5_free_cred_contents(kctx.context, &creds);
    if (client) krb5_free_principal(kctx.context, client);
    return rc;
  }

  static bool traced(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  net_testing::PrivateNetns m_ns;
  mit_kdc_testing::MitKdc m_kdc;
  std::string m_conf;
};

TEST_F(KerberosTransportTest, ForceTcpChoosesTheTransportToTheKdc) {
  struct Case {
    const char* keys;
    bool tcp;
  };
  // The first row has no key at all and expects TCP, so that is the default.
  const Case cases[] = {
      {"", true},
      {"krb5.forcetcp: false\n", false},
      {"krb5.forcetcp: yes\n", true},
  };
  const std::string udp = "Sending initial UDP request to dgram 127.0.0.4:88";
  const std::string tcp = "Initiating TCP connection to stream 127.0.0.4:88";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Log lines pile up over the cases; this count marks where the lines of the current request
    // begin.
    const size_t before = log_testing::loggerLines("krb5.trace").size();
    ASSERT_EQ(0, tgt(c.keys));
    std::vector<std::string> lines = log_testing::loggerLines("krb5.trace");
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
    EXPECT_EQ(c.tcp, traced(lines, tcp)) << log_testing::joined(lines);
    // Checked in both directions, so a request that tried both transports fails the case.
    EXPECT_EQ(!c.tcp, traced(lines, udp)) << log_testing::joined(lines);
  }
}

}  // namespace
