// The context additions: the side table made by the layer's init and copy
// and emptied by its free, the get-initial-credentials callback rules, and
// the context's own in-memory profile.
#include "krb5-ext/include/context_ext.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "krb5-ext/include/profile_ext.h"
#include "support/testenv.h"

namespace {

// What copyData and freeData have done so far. A copyResult other than 0 makes the next copies
// fail with that code.
struct DataCounts {
  int copies = 0;
  int frees = 0;
  krb5_error_code copyResult = 0;
};
// Global because the two functions are plain pointers with no room for test state. SetUp resets
// it, and a test that loops over cases has to reset it for each one.
DataCounts g_counts;

// The call is counted before the failure check, so a failed copy counts too. On failure the output
// is left as it was.
krb5_error_code copyData(void* source, void** copy) {
  ++g_counts.copies;
  if (g_counts.copyResult != 0) return g_counts.copyResult;
  *copy = new std::string(*static_cast<std::string*>(source));
  return 0;
}

void freeData(void* data) {
  ++g_counts.frees;
  delete static_cast<std::string*>(data);
}

// The tests compare only the address of this function, and that of testLocator below; no exchange
// is run that would call them.
krb5_error_code gicCallback(krb5_context, krb5_creds*, krb5_principal, void*, void*, void*, const char*) { return 0; }

krb5_error_code testLocator(krb5_context, const krb5_data*, krb5_dc_addrlist*, int, int, const char*, int) {
  return KRB5_REALM_CANT_RESOLVE;
}

class ContextExtTest : public ::testing::Test {
 protected:
  // The variable has to be set before a test makes its first context, because the library looks up
  // its configuration files at that point.
  void SetUp() override {
    g_counts = DataCounts();
    m_conf = m_dir.file("krb5.conf");
    vorn_test::writeFile(m_conf, "[libdefaults]\n default_realm = EXAMPLE.COM\n");
    ::setenv("KRB5_CONFIG", m_conf.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("KRB5_CONFIG"); }

  vorn_test::TempDir m_dir;
  std::string m_conf;
};

// Data needs both functions, and a copy function needs data. A refused combination must leave the
// context without a callback and must not have called either function.
TEST_F(ContextExtTest, GicCallbackArgumentRules) {
  struct Case {
    const char* what;
    bool data, copy, free;
    krb5_error_code rc;
  };
  const Case cases[] = {
      {"data with only a copy function", true, true, false, EINVAL},
      {"data with only a free function", true, false, true, EINVAL},
      {"data without functions", true, false, false, EINVAL},
      {"no data but a copy function", false, true, false, EINVAL},
      {"data and both functions", true, true, true, 0},
      {"neither data nor functions", false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_counts = DataCounts();
    krb5_context ctx = nullptr;
    ASSERT_EQ(0, zav_krb5_init_context(&ctx));
    std::string data = "secret";
    EXPECT_EQ(c.rc, krb5_set_gic_callback(ctx, gicCallback, c.data ? &data : nullptr, c.copy ? copyData : nullptr,
                                          c.free ? freeData : nullptr));
    void* stored = nullptr;
    EXPECT_EQ(c.rc == 0 ? gicCallback : nullptr, zav_krb5_get_gic_callback(ctx, &stored));
    EXPECT_EQ(c.rc == 0 && c.data, stored != nullptr);
    zav_krb5_free_context(ctx);
    // Accepted data is copied once by the setter and freed once with the context, giving 1 and 1.
    // A refused call, or one without data, gives 0 and 0.
    EXPECT_EQ(c.rc == 0 && c.data ? 1 : 0, g_counts.copies);
    EXPECT_EQ(g_counts.copies, g_counts.frees);
  }
}

TEST_F(ContextExtTest, ReplacingTheCallbackFreesTheOldData) {
  krb5_context ctx = nullptr;
  ASSERT_EQ(0, zav_krb5_init_context(&ctx));
  std::string data = "first";
  ASSERT_EQ(0, krb5_set_gic_callback(ctx, gicCallback, &data, copyData, freeData));
  // Passing no data is a valid replacement. The old data has to go at this call, not when the
  // context is freed.
  EXPECT_EQ(0, krb5_set_gic_callback(ctx, gicCallback, nullptr, nullptr, nullptr));
  EXPECT_EQ(1, g_counts.frees);
  // Starts non-null, so the null expected below shows that the getter wrote it.
  void* stored = &data;
  EXPECT_EQ(gicCallback, zav_krb5_get_gic_callback(ctx, &stored));
  EXPECT_EQ(nullptr, stored);
  zav_krb5_free_context(ctx);
  // Still 1: the data freed at the replacement must not be freed again with the context.
  EXPECT_EQ(1, g_counts.frees);
}

// Callback data is duplicated through copyData, while the locator and the enctype setting are
// carried over as plain values.
TEST_F(ContextExtTest, CopyCarriesTheAdditionsAndItsOwnData) {
  krb5_context ctx = nullptr;
  ASSERT_EQ(0, zav_krb5_init_context(&ctx));
  std::string data = "secret";
  ASSERT_EQ(0, krb5_set_gic_callback(ctx, gicCallback, &data, copyData, freeData));
  ASSERT_EQ(0, krb5_set_context_user_data(ctx, reinterpret_cast<void*>(testLocator)));
  ASSERT_EQ(0, krb5_set_use_app_tgs_enctypes(ctx, 1));
  EXPECT_EQ(1, g_counts.copies);

  krb5_context copy = nullptr;
  ASSERT_EQ(0, zav_krb5_copy_context(ctx, &copy));
  EXPECT_EQ(2, g_counts.copies);  // one call for the copy's own data
  void* own = nullptr;
  void* theirs = nullptr;
  EXPECT_EQ(gicCallback, zav_krb5_get_gic_callback(copy, &own));
  zav_krb5_get_gic_callback(ctx, &theirs);
  ASSERT_NE(nullptr, own);
  // The pointers must differ although the text is equal. With a shared pointer, freeing both
  // contexts would delete the same string twice.
  EXPECT_NE(theirs, own);
  EXPECT_EQ("secret", *static_cast<std::string*>(own));
  void* locator = nullptr;
  krb5_get_context_user_data(copy, &locator);
  EXPECT_EQ(reinterpret_cast<void*>(testLocator), locator);
  EXPECT_EQ(1, zav_krb5_get_use_app_tgs_enctypes(copy));

  // The copy goes first, and the count of 1 shows that it released only its own string. The
  // original then accounts for the second.
  zav_krb5_free_context(copy);
  EXPECT_EQ(1, g_counts.frees);
  zav_krb5_free_context(ctx);
  EXPECT_EQ(2, g_counts.frees);
}

TEST_F(ContextExtTest, FailedDataCopyFailsTheContextCopy) {
  krb5_context ctx = nullptr;
  ASSERT_EQ(0, zav_krb5_init_context(&ctx));
  std::string data = "secret";
  ASSERT_EQ(0, krb5_set_gic_callback(ctx, gicCallback, &data, copyData, freeData));
  // Set after the callback has been stored, so that only the duplication inside the context copy
  // fails.
  g_counts.copyResult = ENOMEM;
  krb5_context copy = nullptr;
  // The error of copyData comes back unchanged, and no half-made context is handed out.
  EXPECT_EQ(ENOMEM, zav_krb5_copy_context(ctx, &copy));
  EXPECT_EQ(nullptr, copy);
  zav_krb5_free_context(ctx);
  // Only the original's data is freed; the failed duplication produced nothing to release.
  EXPECT_EQ(1, g_counts.frees);
}

TEST_F(ContextExtTest, NewContextNeverInheritsAFreedOnesEntry) {
  // Freed contexts' addresses come back; whatever was kept for the old one
  // must not reach the new one, also when the old one was a context of the
  // stock library, freed by the stock library, which keeps no books.
  for (int i = 0; i < 8; ++i) {
    // Even rounds use the stock library and odd rounds the layer, so each of the four checked
    // contexts (rounds 1, 3, 5 and 7) follows a stock one that was freed with all four settings in
    // place.
    bool stock = i % 2 == 0;
    krb5_context ctx = nullptr;
    ASSERT_EQ(0, stock ? krb5_init_context(&ctx) : zav_krb5_init_context(&ctx));
    if (!stock) {
      // A non-null start, so that null has to come from the getter.
      void* locator = reinterpret_cast<void*>(1);
      krb5_get_context_user_data(ctx, &locator);
      EXPECT_EQ(nullptr, locator);
      EXPECT_EQ(0, krb5_get_ad_ntstatus(ctx));
      EXPECT_EQ(0, zav_krb5_get_use_app_tgs_enctypes(ctx));
      EXPECT_EQ(nullptr, zav_krb5_get_gic_callback(ctx, nullptr));
    }
    // Both kinds of context get every setting before they are freed, to leave something that a
    // reused address could wrongly pick up.
    krb5_set_context_user_data(ctx, reinterpret_cast<void*>(testLocator));
    zav_krb5_set_ad_ntstatus(ctx, static_cast<int>(0xc0000072));
    krb5_set_use_app_tgs_enctypes(ctx, 1);
    krb5_set_gic_callback(ctx, gicCallback, nullptr, nullptr, nullptr);
    if (stock)
      krb5_free_context(ctx);
    else
      zav_krb5_free_context(ctx);
  }
}

TEST_F(ContextExtTest, NtStatusIsKeptPerContext) {
  krb5_context ctx = nullptr;
  ASSERT_EQ(0, zav_krb5_init_context(&ctx));
  zav_krb5_set_ad_ntstatus(ctx, static_cast<int>(0xc0000072));
  // The status is above the range of a signed int and is held as a negative number, so the
  // expected value needs the same cast.
  EXPECT_EQ(static_cast<int>(0xc0000072), krb5_get_ad_ntstatus(ctx));
  krb5_clear_ad_ntstatus(ctx);
  EXPECT_EQ(0, krb5_get_ad_ntstatus(ctx));
  // Prefilled with a length of 1, so the zero below has to be written by the call.
  krb5_data area = {1, 1, nullptr};
  EXPECT_EQ(0, krb5_get_context_ext_data(ctx, &area));
  EXPECT_EQ(nullptr, area.data);
  EXPECT_EQ(0u, area.length);
  zav_krb5_free_context(ctx);
}

// Reads one relation through a profile fetched anew from the context, so it sees what the setters
// have done up to this call. A missing relation and a missing profile give different texts, which
// tells the two apart in a failed test. The value is copied into the result before it is released.
std::string relation(krb5_context ctx, const char* section, const char* name) {
  profile_t profile = nullptr;
  if (krb5_get_profile(ctx, &profile) != 0) return "(no profile)";
  char* value = nullptr;
  std::string out = "(absent)";
  if (profile_get_string(profile, section, name, nullptr, nullptr, &value) == 0 && value) out = value;
  profile_release_string(value);
  profile_release(profile);
  return out;
}

TEST_F(ContextExtTest, EmptyProfileContextTakesRelationsInMemory) {
  krb5_context ctx = nullptr;
  // KRB5_CONFIG still names a file with a default realm. Getting no default realm below proves
  // that the file was not read.
  ASSERT_EQ(0, zav_krb5_init_context_profile(nullptr, ZAV_KRB5_INIT_EMPTY_PROFILE, &ctx));
  char* realm = nullptr;
  EXPECT_EQ(KRB5_CONFIG_NODEFREALM, krb5_get_default_realm(ctx, &realm));
  profile_t own = nullptr;
  // This handle is used while the context lives and is not released here, unlike the profile that
  // krb5_get_profile returns.
  ASSERT_EQ(0, krb5_get_profile_handle(ctx, &own));
  // The typed setters store text: the integer 1 reads back as "1" and the boolean 0 as "false".
  EXPECT_EQ(0, profile_set_integer(own, "libdefaults", "udp_preference_limit", nullptr, 1, 0));
  EXPECT_EQ(0, profile_set_boolean(own, "libdefaults", "allow_weak_crypto", nullptr, 0, 0));
  EXPECT_EQ(0, profile_set_string(own, "realms", "MEMORY.TEST", "kdc", "127.0.0.4", 0));
  EXPECT_EQ(0, profile_set_string(own, "realms", "MEMORY.TEST", "kdc", "127.0.0.5", 0));  // replaces
  EXPECT_EQ("1", relation(ctx, "libdefaults", "udp_preference_limit"));
  EXPECT_EQ("false", relation(ctx, "libdefaults", "allow_weak_crypto"));
  profile_t copy = nullptr;
  // Taken after the setters, so it has to contain what they stored.
  ASSERT_EQ(0, krb5_get_profile(ctx, &copy));
  const char* kdcPath[] = {"realms", "MEMORY.TEST", "kdc", nullptr};
  char** values = nullptr;
  ASSERT_EQ(0, profile_get_values(copy, kdcPath, &values));
  ASSERT_NE(nullptr, values[0]);
  EXPECT_STREQ("127.0.0.5", values[0]);
  // The list ends after one value, so the second kdc took the place of the first and was not added
  // beside it.
  EXPECT_EQ(nullptr, values[1]);
  profile_free_list(values);
  // The new realm shows in a listing of [realms].
  const char* realmsPath[] = {"realms", nullptr};
  char** names = nullptr;
  ASSERT_EQ(0, profile_get_subsection_names(copy, realmsPath, &names));
  ASSERT_NE(nullptr, names[0]);
  EXPECT_STREQ("MEMORY.TEST", names[0]);
  profile_free_list(names);
  profile_release(copy);
  zav_krb5_free_context(ctx);
}

TEST_F(ContextExtTest, SettersActOnOneContextAndNeverReachTheFile) {
  const std::string before = vorn_test::readFile(m_conf);
  krb5_context ctx = nullptr;
  ASSERT_EQ(0, zav_krb5_init_context(&ctx));
  krb5_context clone = nullptr;
  // The clone is made before the setter runs, so it shows whether the two contexts share a
  // profile.
  ASSERT_EQ(0, zav_krb5_copy_context(ctx, &clone));
  profile_t own = nullptr;
  ASSERT_EQ(0, krb5_get_profile_handle(ctx, &own));
  ASSERT_EQ(0, profile_set_string(own, "libdefaults", "default_realm", nullptr, "OTHER.TEST", 0));
  char* realm = nullptr;
  // First asked for after the change, because the library remembers a context's default realm once
  // it has read it.
  ASSERT_EQ(0, krb5_get_default_realm(ctx, &realm));
  EXPECT_STREQ("OTHER.TEST", realm);
  krb5_free_default_realm(ctx, realm);
  ASSERT_EQ(0, krb5_get_default_realm(clone, &realm));
  EXPECT_STREQ("EXAMPLE.COM", realm);
  krb5_free_default_realm(clone, realm);
  zav_krb5_free_context(clone);
  zav_krb5_free_context(ctx);
  // Compared after both contexts are gone, so a write made while releasing a profile would show as
  // well.
  EXPECT_EQ(before, vorn_test::readFile(m_conf));

  // A profile of the library itself is not changed in memory only.
  profile_t files = nullptr;
  const_profile_filespec_t paths[] = {m_conf.c_str(), nullptr};
  ASSERT_EQ(0, profile_init(paths, &files));
  // The setters work on a profile that belongs to a context of the layer. One opened directly from
  // files is refused, and a null one gets an error of its own.
  EXPECT_EQ(PROF_READ_ONLY, profile_set_string(files, "libdefaults", "default_realm", nullptr, "X.TEST", 0));
  profile_release(files);
  EXPECT_EQ(before, vorn_test::readFile(m_conf));
  EXPECT_EQ(PROF_NO_PROFILE, profile_set_string(nullptr, "libdefaults", "x", nullptr, "y", 0));
}

// A null context, a null output and a context the layer did not make all get the same error, so a
// caller cannot tell them apart by the code.
TEST_F(ContextExtTest, ProfileHandleNeedsContextAndOutput) {
  profile_t profile = nullptr;
  EXPECT_EQ(KRB5_RC_UNKNOWN, krb5_get_profile_handle(nullptr, &profile));
  krb5_context stock = nullptr;
  ASSERT_EQ(0, krb5_init_context(&stock));
  EXPECT_EQ(KRB5_RC_UNKNOWN, krb5_get_profile_handle(stock, nullptr));
  EXPECT_EQ(KRB5_RC_UNKNOWN, krb5_get_profile_handle(stock, &profile));  // not made by the layer
  krb5_free_context(stock);
}

TEST_F(ContextExtTest, ThreadLocatorAnswersForContextsWithoutOne) {
  krb5_context ctx = nullptr;
  ASSERT_EQ(0, zav_krb5_init_context(&ctx));
  EXPECT_EQ(nullptr, zav_krb5_context_locator(ctx));
  // Set after the context was made, and it answers all the same: the locator is looked up when
  // asked for, not fixed at init.
  krb5_dc_locator_fn previous = zav_krb5_set_thread_locator(testLocator);
  EXPECT_EQ(nullptr, previous);
  EXPECT_EQ(testLocator, zav_krb5_context_locator(ctx));
  // The setter returns the previous locator. Clearing it matters beyond this test, because the
  // setting belongs to the thread and would outlive the context.
  EXPECT_EQ(testLocator, zav_krb5_set_thread_locator(nullptr));
  EXPECT_EQ(nullptr, zav_krb5_context_locator(ctx));
  zav_krb5_free_context(ctx);
}

}  // namespace
