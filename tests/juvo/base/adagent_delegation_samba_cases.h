// Cases of the tickets the agent asks on behalf of users, against the
// program's own Samba DC with the agent joined as pc1: the users delalice
// (with the prevalidation SPN "preval/delalice") and delbob (without), pc1$
// trusted to delegate to cifs/dc1.samdom.test for any protocol; and a tool's
// cache adopted as the machine credentials. A program includes this file
// after it has defined its DC environment g_env.
#ifndef TESTS_JUVO_BASE_AGENT_DELEG_SAMBA_CASES_H_
#define TESTS_JUVO_BASE_AGENT_DELEG_SAMBA_CASES_H_

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "juvo/base/include/adagent.h"
#include "juvo/base/include/cache.h"
#include "juvo/base/include/guid.h"
#include "juvo/base/include/juvoexcept.h"
#include "juvo/base/include/kerb_wrap.h"
#include "juvo/base/include/krb5cache.h"
#include "juvo/base/include/objecthelper.h"
#include "juvo/base/include/varedarbind.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/error_util.h"
#include "support/agent_samba_testing.h"
#include "support/log_testing.h"
#include "support/samba_dc_testing.h"
#include "support/standin_agent.h"
#include "support/testenv.h"

namespace adagent_delegation_samba {

namespace ast = agent_samba_testing;

const char* const DELEG_PASSWORD = "Deleg-Passw0rd!1";

class AgentDelegSamba : public ast::AgentSambaTest {
 protected:
  AgentDelegSamba()
      : AgentSambaTest(g_env, "log.base.adagent: TRACE\nlog.base.adagent.user: DEBUG\n"
                              "kelvard.ntlm.domains: samdom.test:SAMDOM\n") {}

  void SetUp() override {
    AgentSambaTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ast::writeSetting("host", "pc1.samdom.test");
    // The S4U requests ask forwardable tickets, which a TGT that is not
    // forwardable cannot give.
    std::string kinit = ast::kinitMachineCommand(dc(), m_machineCache);
    kinit.replace(kinit.find(" kinit -k"), 9, " kinit -f -k");
    ASSERT_EQ(0, vorn_test::runCommand(kinit + " >/dev/null 2>&1")) << vorn_test::commandOutput(kinit + " 2>&1");
    static std::string failure = prepare();
    ASSERT_EQ("", failure);
  }

  // The users, the prevalidation SPN and the delegation of pc1$, once per
  // program; each step may find its result there already.
  std::string prepare() {
    samba_dc_testing::SambaDc& d = dc();
    for (const char* user : {"delalice", "delbob"}) {
      d.tool(std::string("samba-tool user add ") + user + " '" + DELEG_PASSWORD + "'");
      if (ast::objectGuidOf(d, user).size() != 32) return std::string("cannot add ") + user;
    }
    d.tool("samba-tool spn add preval/delalice delalice");
    if (d.tool("samba-tool delegation for-any-protocol 'pc1$' on") != 0) return "cannot set for-any-protocol";
    d.tool("samba-tool delegation add-service 'pc1$' cifs/dc1.samdom.test");
    return std::string();
  }

  // The user read through the started agent's caching binding.
  vorn::ADObject readUser(const std::string& name) {
    VARedarBinding* binding = m_agent->getBinding("SAMDOM.TEST");
    int ops = 0;
    vorn::ADObject user = binding->fetch("CN=" + name + ",CN=Users,DC=samdom,DC=test",
                                         vorn::ObjectHelper::getAttributesForCategory(AD_USER_CATEGORY),
                                         "(objectclass=*)", &ops);
    return user.isNull() ? user : user.clone();
  }
  // The user's cached copy in the agent's object cache.
  vorn::ADObject cachedUser(const std::string& name) {
    vorn::Guid guid;
    vorn::guidFromString(ast::objectGuidOf(dc(), name), guid.data());
    return m_agent->getDCCache()->fetch(guid);
  }
  std::vector<std::string> linesSince(size_t mark) { return ast::linesFrom(mark); }
};

// The S4U2Self ticket names the user as its client and carries the PAC; the
// command-line client agrees that the machine keytab decrypts it.
TEST_F(AgentDelegSamba, S4U2SelfTicketCarriesTheUsersPac) {
  startAgent();
  vorn::ADObject alice = readUser("delalice");
  ASSERT_FALSE(alice.isNull());
  KerberosContextHolder ctx = m_agent->getKerberosContext()->clone();
  vorn::ScopedKrb5Ticket ticket;
  ASSERT_NO_THROW(m_agent->getS4U2Self(alice, ctx.context, ticket));
  ASSERT_NE(nullptr, ticket.ticket);
  ASSERT_TRUE(ticket.owned);
  ASSERT_NE(nullptr, ticket.ticket->enc_part2);
  char* client = nullptr;
  ASSERT_EQ(0, krb5_unparse_name(ctx.context, ticket.ticket->enc_part2->client, &client));
  EXPECT_STREQ("delalice@SAMDOM.TEST", client);
  krb5_free_unparsed_name(ctx.context, client);
  krb5_authdata** pac = nullptr;
  ASSERT_EQ(0, krb5_find_authdata(ctx.context, ticket.ticket->enc_part2->authorization_data, nullptr,
                                  KRB5_AUTHDATA_WIN2K_PAC, &pac));
  ASSERT_NE(nullptr, pac);
  ASSERT_NE(nullptr, pac[0]);
  krb5_pac parsed = nullptr;
  EXPECT_EQ(0, krb5_pac_parse(ctx.context, pac[0]->contents, pac[0]->length, &parsed));
  krb5_data logonInfo = {};
  EXPECT_EQ(0, krb5_pac_get_buffer(ctx.context, parsed, KRB5_PAC_LOGON_INFO, &logonInfo));
  krb5_free_data_contents(ctx.context, &logonInfo);
  krb5_pac_free(ctx.context, parsed);
  krb5_free_authdata(ctx.context, pac);
  const std::string kvno = "KRB5_CONFIG=" + dc().value("KRB5_CONFIG") + " KRB5CCNAME=FILE:" + m_machineCache +
                           " kvno -U delalice -k " + ast::keytabPath(dc()) + " 'pc1$@SAMDOM.TEST' 2>&1";
  EXPECT_EQ(0, vorn_test::runCommand(kvno + " >/dev/null")) << vorn_test::commandOutput(kvno);
  EXPECT_EQ(1u, ast::count(ast::lines("base.adagent.user"), "DEBUG Returning s4u2self ticket"));
}

// Delegation to the service pc1$ may delegate to; a service that does not
// exist is refused by the KDC.
TEST_F(AgentDelegSamba, S4U2ProxyToAServiceAndARefusal) {
  startAgent();
  vorn::ADObject alice = readUser("delalice");
  ASSERT_FALSE(alice.isNull());
  krb5_creds creds;
  std::memset(&creds, 0, sizeof creds);
  ASSERT_NO_THROW(m_agent->getS4U2Proxy(alice, "cifs/dc1.samdom.test", &creds));
  KerberosContextHolder ctx = m_agent->getKerberosContext()->clone();
  char* text = nullptr;
  ASSERT_EQ(0, krb5_unparse_name(ctx.context, creds.server, &text));
  EXPECT_STREQ("cifs/dc1.samdom.test@SAMDOM.TEST", text);
  krb5_free_unparsed_name(ctx.context, text);
  ASSERT_EQ(0, krb5_unparse_name(ctx.context, creds.client, &text));
  EXPECT_STREQ("delalice@SAMDOM.TEST", text);
  krb5_free_unparsed_name(ctx.context, text);
  krb5_free_cred_contents(ctx.context, &creds);

  std::memset(&creds, 0, sizeof creds);
  try {
    m_agent->getS4U2Proxy(alice, "cifs/nosuch.samdom.test", &creds);
    ADD_FAILURE() << "a ticket to a service that does not exist";
    krb5_free_cred_contents(ctx.context, &creds);
  } catch (const KerberosException& e) {
    EXPECT_EQ(0, std::string(e.what()).find("while getting s4u proxy credentials: ")) << e.what();
    EXPECT_NE(0, e.rc());
  }
}

// The prevalidation tickets: fetched for the allowed users that have the
// SPN, checked against passwords off-line, kept while the user's USN stays,
// and cleared when the user leaves the list.
TEST_F(AgentDelegSamba, PrevalidationTicketsCheckPasswordsOffline) {
  startAgent();
  ASSERT_TRUE(m_agent->isStarted());
  vorn::ADObject bob = readUser("delbob");
  ASSERT_FALSE(bob.isNull());
  try {
    m_agent->getUserServiceTicket(bob);
    ADD_FAILURE() << "a ticket for a user without the SPN";
  } catch (const vorn::NotFoundException& e) {
    EXPECT_STREQ("Unable to get a service ticket for prevalidated user 'delbob@SAMDOM.TEST' using SPN "
                 "'preval/delbob@SAMDOM.TEST'.  Check that the user has the required SPN registered.  Off-line "
                 "prevalidation will be disabled for this user",
                 e.what());
    EXPECT_EQ(0, e.rc());
  }

  config("kelvard.prevalidate.allow.users: delalice delbob\n");
  size_t mark = ast::lines().size();
  m_agent->updateUserServiceTickets();
  std::vector<std::string> all = linesSince(mark);
  EXPECT_EQ(1u, ast::count(all, "DEBUG Updated user service ticket for user 'delalice@samdom.test'") +
                    ast::count(all, "DEBUG Updated user service ticket for user ''"))
      << ast::joined(all);
  EXPECT_EQ(1u, ast::countStarting(all, "WARN Unable to cache prevalidation service ticket for user "
                                        "'CN=delbob,CN=Users,DC=samdom,DC=test': Unable to get a service ticket"))
      << ast::joined(all);

  vorn::ADObject alice = cachedUser("delalice");
  ASSERT_FALSE(alice.isNull());
  ASSERT_NE("", alice.getString(VORN_USER_SERVICE_TICKET, "")) << ast::joined(all);
  EXPECT_EQ(alice.getString(AD_USN_CHANGED, "x"), alice.getString(VORN_USER_SERVICE_TICKET_USN, ""));
  struct Row {
    const char* user;
    const char* password;
    int code;  // 0: accepted
  };
  const Row rows[] = {{"delalice", DELEG_PASSWORD, 0},
                      {"delalice", "Wrong-Passw0rd!1", 1030},
                      {"delbob", DELEG_PASSWORD, 1033}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.user) + " " + row.password);
    vorn::ADObject user = cachedUser(row.user);
    if (user.isNull()) user = readUser(row.user);
    try {
      m_agent->validateUserServiceTicket(row.user, row.password, user);
      EXPECT_EQ(0, row.code);
    } catch (const BaseException& e) {
      EXPECT_EQ(row.code, e.rc()) << e.what();
      EXPECT_STREQ(row.code == 1030 ? "Password does not match cached password"
                                    : "No cached user service ticket was found for 'delbob'",
                   e.what());
    }
  }
  // Without a saved salt the salt is worked out from the user.
  vorn::ADObject unsalted = alice.clone();
  unsalted.erase(VORN_USER_SALT);
  EXPECT_NO_THROW(m_agent->validateUserServiceTicket("delalice", DELEG_PASSWORD, unsalted));

  mark = ast::lines().size();
  m_agent->updateUserServiceTickets();
  all = linesSince(mark);
  EXPECT_EQ(1u, ast::count(all, "TRACE no change to preval list")) << ast::joined(all);
  EXPECT_EQ(1u, ast::countStarting(all, "DEBUG Skipping updating service ticket for '")) << ast::joined(all);

  config("kelvard.prevalidate.allow.users: delbob\n");
  mark = ast::lines().size();
  m_agent->updateUserServiceTickets();
  all = linesSince(mark);
  EXPECT_EQ(1u, ast::count(all, "DEBUG cleaned up preval tickets for 1 users")) << ast::joined(all);
  EXPECT_EQ("", cachedUser("delalice").getString(VORN_USER_SERVICE_TICKET, ""));
  EXPECT_EQ("", cachedUser("delalice").getString(VORN_USER_SERVICE_TICKET_USN, ""));
}

// A tool's cache becomes the agent's machine credentials: its principal and
// its TGT's end time.
TEST_F(AgentDelegSamba, ToolCacheBecomesTheMachineCredentials) {
  const std::string adminCache = "FILE:" + m_dir.file("admin.cc");
  ASSERT_TRUE(dc().kinitAdministrator(adminCache));
  standin_agent::StandInAgent& agent = makeAgent();
  agent.setHasMachineCreds(false);
  agent.setMachineCCache(adminCache);
  EXPECT_EQ("administrator@SAMDOM.TEST", agent.getMachineAccountPrincipal());
  EXPECT_EQ(adminCache, agent.getCCacheName());
  EXPECT_TRUE(agent.machineCredsHeld());
  krb5_creds* tgt = nullptr;
  ASSERT_TRUE(validateCCache(adminCache, &tgt));
  EXPECT_EQ(static_cast<int64_t>(tgt->times.endtime), agent.machineTgtTimeHeld());
  krb5_free_creds(nullptr, tgt);
}

}  // namespace adagent_delegation_samba

#endif  // TESTS_JUVO_BASE_AGENT_DELEG_SAMBA_CASES_H_
