// The in-memory credential store over a clock the test sets: deep copies of
// every part of a credential, the lifetime boundary, the lazy sweeps of add
// and get, and failed copies.
#include "juvo/base/include/cred_store.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/env_testing.h"
#include "support/testenv.h"

namespace {

// Drives a CredStore whose time comes from a plain variable and whose copy step can be told to
// fail after a chosen number of copies. The fixture installs the clock and resets the counters
// before a test builds its store; a helper class builds a fully populated krb5_creds as input, and
// most results come back through get into one shared output record. What a successful get returns
// belongs to the caller, so that record has to be released before it is filled again.
time_t g_now = 0;
time_t testClock() { return g_now; }

// The copy stand-in: the real copy until g_failAfter copies were made.
int g_copies = 0;
// A negative value turns failures off, and the short circuit in failingCopy then leaves g_copies
// alone. With 1, the first call sees 0 >= 1 and copies, the second sees 1 >= 1 and fails.
int g_failAfter = -1;
krb5_error_code failingCopy(krb5_context context, const krb5_creds* src, krb5_creds* dst) {
  if (g_failAfter >= 0 && g_copies++ >= g_failAfter) {
    // Zeroed on failure, so a record that held garbage comes out with null pointers and can still
    // be passed to krb5_free_cred_contents.
    std::memset(dst, 0, sizeof *dst);
    return ENOMEM;
  }
  return krb5_copy_cred_contents(context, src, dst);
}

// A credential with every owned part filled, made with the library so that
// krb5_free_cred_contents can release it.
class Creds {
 public:
  // The local buffers below are only sources: the library copies each into its own allocation, so
  // they may go out of scope. Zeroing the struct first keeps the parts that are not set null for
  // the destructor.
  Creds(krb5_context context, const std::string& ticket) : m_context(context) {
    std::memset(&creds, 0, sizeof creds);
    EXPECT_EQ(0, krb5_parse_name(context, "alice@MIT.TEST", &creds.client));
    EXPECT_EQ(0, krb5_parse_name(context, "krbtgt/MIT.TEST@MIT.TEST", &creds.server));
    krb5_keyblock key;
    key.magic = KV5M_KEYBLOCK;
    key.enctype = ENCTYPE_AES128_CTS_HMAC_SHA1_96;
    key.length = 16;
    unsigned char bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    key.contents = bytes;
    EXPECT_EQ(0, krb5_copy_keyblock_contents(context, &key, &creds.keyblock));
    unsigned char ip[4] = {127, 0, 0, 4};
    krb5_address address = {KV5M_ADDRESS, ADDRTYPE_INET, 4, ip};
    // The library finds the end of an address list by its null entry; the authdata list below
    // works the same way.
    krb5_address* addresses[] = {&address, nullptr};
    EXPECT_EQ(0, krb5_copy_addresses(context, addresses, &creds.addresses));
    krb5_data* copy = nullptr;
    krb5_data data = {KV5M_DATA, static_cast<unsigned>(ticket.size()), const_cast<char*>(ticket.data())};
    EXPECT_EQ(0, krb5_copy_data(context, &data, &copy));
    // The struct assignment takes over the byte pointer, so only the krb5_data shell is freed
    // next; the bytes now belong to creds. Freeing them too would leave creds.ticket dangling.
    creds.ticket = *copy;
    ::free(copy);
    const std::string second = "second-" + ticket;
    data = {KV5M_DATA, static_cast<unsigned>(second.size()), const_cast<char*>(second.data())};
    EXPECT_EQ(0, krb5_copy_data(context, &data, &copy));
    creds.second_ticket = *copy;
    ::free(copy);
    unsigned char ad[3] = {0xa1, 0xb2, 0xc3};
    krb5_authdata authdata = {KV5M_AUTHDATA, 128, 3, ad};
    krb5_authdata* list[] = {&authdata, nullptr};
    EXPECT_EQ(0, krb5_copy_authdata(context, list, &creds.authdata));
    creds.times.endtime = 4242;
    creds.ticket_flags = 0x40e10000;
  }
  ~Creds() { krb5_free_cred_contents(m_context, &creds); }
  // A member-wise copy would share the pointers, and both destructors would free them.
  Creds(const Creds&) = delete;
  Creds& operator=(const Creds&) = delete;

  krb5_creds creds;

 private:
  krb5_context m_context;
};

// Goes by the length, as krb5_data does not promise a terminating null.
std::string text(const krb5_data& d) { return std::string(d.data, d.length); }

class CredStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000;
    m_env.setClock(&testClock);
    g_copies = 0;
    g_failAfter = -1;
    // TearDown frees m_out even in tests that never fill it, which needs null pointers here.
    std::memset(&m_out, 0, sizeof m_out);
  }
  void TearDown() override { krb5_free_cred_contents(m_ctx.context, &m_out); }
  // The ticket text of uid's entry, "" when get finds none.
  std::string ticketOf(CredStore& store, int32_t uid) {
    // Releases the previous answer, so calls can follow one another without a leak; the memset
    // then keeps TearDown harmless if get finds nothing.
    krb5_free_cred_contents(m_ctx.context, &m_out);
    std::memset(&m_out, 0, sizeof m_out);
    return store.get(uid, &m_out) ? text(m_out.ticket) : std::string();
  }

  // Declared before m_ctx, so it is destroyed after the context.
  env_testing::TestEnv m_env;  // the stores' clock: testClock
  KerberosContext m_ctx;
  krb5_creds m_out;
};

TEST_F(CredStoreTest, CopiesEveryPartAndOutlivesTheSource) {
  CredStore store(60);
  std::unique_ptr<Creds> source(new Creds(m_ctx.context, "ticket-A"));
  store.add(1000, &source->creds);
  const krb5_creds* src = &source->creds;
  krb5_creds out;
  ASSERT_TRUE(store.get(1000, &out));
  // Private copies, not the source's parts.
  EXPECT_NE(src->client, out.client);
  EXPECT_NE(src->keyblock.contents, out.keyblock.contents);
  EXPECT_NE(src->ticket.data, out.ticket.data);
  EXPECT_NE(src->authdata, out.authdata);
  // Freeing this copy must not touch the stored entry. With the source gone as well, the next get
  // can only read what the store holds itself.
  krb5_free_cred_contents(m_ctx.context, &out);
  source.reset();

  ASSERT_TRUE(store.get(1000, &m_out));
  Creds expected(m_ctx.context, "ticket-A");
  EXPECT_TRUE(krb5_principal_compare(m_ctx.context, expected.creds.client, m_out.client));
  EXPECT_TRUE(krb5_principal_compare(m_ctx.context, expected.creds.server, m_out.server));
  EXPECT_EQ(ENCTYPE_AES128_CTS_HMAC_SHA1_96, m_out.keyblock.enctype);
  ASSERT_EQ(16u, m_out.keyblock.length);
  EXPECT_EQ(0, std::memcmp(expected.creds.keyblock.contents, m_out.keyblock.contents, 16));
  ASSERT_NE(nullptr, m_out.addresses);
  ASSERT_NE(nullptr, m_out.addresses[0]);
  EXPECT_EQ(nullptr, m_out.addresses[1]);
  EXPECT_TRUE(krb5_address_compare(m_ctx.context, expected.creds.addresses[0], m_out.addresses[0]));
  EXPECT_EQ("ticket-A", text(m_out.ticket));
  EXPECT_EQ("second-ticket-A", text(m_out.second_ticket));
  ASSERT_NE(nullptr, m_out.authdata);
  ASSERT_NE(nullptr, m_out.authdata[0]);
  EXPECT_EQ(128, m_out.authdata[0]->ad_type);
  EXPECT_EQ(std::string("\xa1\xb2\xc3"), std::string(reinterpret_cast<char*>(m_out.authdata[0]->contents), 3));
  EXPECT_EQ(4242, m_out.times.endtime);
  EXPECT_EQ(0x40e10000, m_out.ticket_flags);
}

TEST_F(CredStoreTest, LiveUpToTheLifetimeAndDroppedOneSecondAfter) {
  CredStore store(60);
  Creds a(m_ctx.context, "A");
  store.add(1, &a.creds);
  // 1000 + 60 = 1060 is the last second at which the entry is found; at 1061 its age is 61 and get
  // drops it, as the size shows.
  g_now = 1060;
  EXPECT_EQ("A", ticketOf(store, 1));
  g_now = 1061;
  EXPECT_EQ("", ticketOf(store, 1));
  EXPECT_EQ(0u, store.size());
}

TEST_F(CredStoreTest, GetSweepsOnlyUpToItsMatch) {
  CredStore store(60);
  Creds b(m_ctx.context, "B"), a(m_ctx.context, "A"), c(m_ctx.context, "C");
  store.add(2, &b.creds);  // made at 1000
  g_now = 1050;
  store.add(1, &a.creds);
  g_now = 900;  // the clock stepped back: C is older than A behind it
  store.add(3, &c.creds);
  // The ages are now 70 for B, 20 for A and 170 for C, against a lifetime of 60. The sweep meets B
  // first and drops it, then stops at A without looking at C.
  g_now = 1070;  // B and C are expired, A is live
  EXPECT_EQ("A", ticketOf(store, 1));
  EXPECT_EQ(2u, store.size());  // B gone, C still behind the match
  // No live match for uid 3 stops this sweep, so it passes A, which stays, and drops C.
  EXPECT_EQ("", ticketOf(store, 3));
  EXPECT_EQ(1u, store.size());
}

TEST_F(CredStoreTest, AddReplacesTheEntryOfItsUid) {
  CredStore store(60);
  Creds first(m_ctx.context, "first"), second(m_ctx.context, "second"), other(m_ctx.context, "other");
  store.add(1, &first.creds);
  store.add(2, &other.creds);
  store.add(1, &second.creds);
  EXPECT_EQ(2u, store.size());
  EXPECT_EQ("second", ticketOf(store, 1));
  EXPECT_EQ("other", ticketOf(store, 2));
}

TEST_F(CredStoreTest, LifetimeMinusOneNeverAnswersAndNullOutputIsFalse) {
  struct Case {
    int64_t lifetime;
    bool nullOut;
    bool found;
    size_t left;  // entries held afterwards
  };
  // Under a lifetime of -1 even an age of 0 is too old, so get drops the entry and 0 are left. A
  // null output is answered before the sweep, which is why the second row still holds 1.
  const Case cases[] = {{-1, false, false, 0}, {-1, true, false, 1}, {60, true, false, 1}, {60, false, true, 1}};
  for (const Case& c : cases) {
    CredStore store(c.lifetime);
    Creds a(m_ctx.context, "A");
    store.add(1, &a.creds);
    krb5_free_cred_contents(m_ctx.context, &m_out);
    std::memset(&m_out, 0, sizeof m_out);
    EXPECT_EQ(c.found, store.get(1, c.nullOut ? nullptr : &m_out)) << c.lifetime << " " << c.nullOut;
    EXPECT_EQ(c.left, store.size()) << c.lifetime << " " << c.nullOut;
  }
}

TEST_F(CredStoreTest, FailedCopiesThrowAndLeaveNothingBehind) {
  const std::string message = std::string("krb5_copy_cred_contents:") + KerberosErrorMessage(ENOMEM);
  {
    // In get: the caller's record is zeroed, holding nothing of the entry.
    CredStore store(60, failingCopy);
    Creds a(m_ctx.context, "A");
    // The copy made by add is number 0 and succeeds; the one made by get is number 1 and fails.
    g_failAfter = 1;
    store.add(1, &a.creds);
    // The garbage gives the null checks their meaning: a record left untouched would still hold
    // non-null pointers, and TearDown would free them.
    std::memset(&m_out, 0xff, sizeof m_out);
    EXPECT_TRUE(vorn_test::throwsWith<KerberosException>([&] { store.get(1, &m_out); }, message, ENOMEM));
    EXPECT_EQ(nullptr, m_out.client);
    EXPECT_EQ(nullptr, m_out.ticket.data);
    EXPECT_EQ(1u, store.size());
  }
  {
    // In add: the older entry of the uid is gone and nothing takes its place.
    CredStore store(60, failingCopy);
    Creds a(m_ctx.context, "A");
    // The block above already used up its copies, so the count restarts; the first add then
    // succeeds and the second fails.
    g_copies = 0;
    g_failAfter = 1;
    store.add(1, &a.creds);
    EXPECT_TRUE(vorn_test::throwsWith<KerberosException>([&] { store.add(1, &a.creds); }, message, ENOMEM));
    EXPECT_EQ(0u, store.size());
  }
}

}  // namespace
