// The side table of the program's additions to Kerberos library contexts.
#include "krb5-ext/include/context_ext.h"

#include <cerrno>

#include <map>
#include <string>

#include "juvo/util/include/plain_mutex.h"
#include "krb5-ext/include/profile_ext.h"
#include "krb5-ext/include/trace_ext.h"

namespace {

struct ContextExtras {
  krb5_dc_locator_fn locator = nullptr;
  int useAppTgsEnctypes = 0;
  krb5_data extData = krb5_data();
  krb5_gic_callback_fn gicCallback = nullptr;
  void* gicData = nullptr;
  krb5_gic_data_copy_fn gicCopy = nullptr;
  krb5_gic_data_free_fn gicFree = nullptr;
  int adNtStatus = 0;
  profile_t profile = nullptr;  // a second handle on the context's own profile data
};

// The side table lives until the process ends: contexts held by objects with
// static storage are freed by exit-time destructors, after a table with
// static storage of its own would already be gone.
struct ContextTable {
  vorn::PlainMutex mutex;
  std::map<krb5_context, ContextExtras> entries GUARDED_BY(mutex);
};

ContextTable& contextTable() {
  static ContextTable* const table = new ContextTable;
  return *table;
}

thread_local krb5_dc_locator_fn t_threadLocator = nullptr;

// The entry of context, made on first use; the caller holds contextTable().mutex.
ContextExtras& entryOf(krb5_context context) REQUIRES(contextTable().mutex) {
  return contextTable().entries[context];
}

// Drops whatever an earlier context at this address left behind and makes
// a fresh entry holding profile.
void registerContext(krb5_context context, profile_t profile) {
  ContextExtras stale;
  {
    vorn::PlainLock lock(contextTable().mutex);
    auto it = contextTable().entries.find(context);
    if (it != contextTable().entries.end()) {
      stale = it->second;
      contextTable().entries.erase(it);
    }
    contextTable().entries[context].profile = profile;
  }
  if (stale.gicData && stale.gicFree) stale.gicFree(stale.gicData);
  krb5ext::releaseProfileHandle(stale.profile);
}

const char* const DEFAULT_PLUGIN_BASE_DIR = "/usr/share/morvex/kerberos/lib64/krb5/plugins";

// Registers the product's local-authorization module "zav_k5login" in the
// context's own profile, from <plugin_base_dir>/localauth/, ahead of the
// built-in modules, and traces the result; a missing file only makes the
// library skip it. The library loads the modules on first use from this
// relation, so a registration that fails fails the context it was made for.
krb5_error_code registerLocalauthModule(krb5_context context, profile_t profile) {
  char* base = nullptr;
  profile_get_string(profile, "libdefaults", "plugin_base_dir", nullptr, DEFAULT_PLUGIN_BASE_DIR, &base);
  std::string module = std::string("zav_k5login:") + (base ? base : DEFAULT_PLUGIN_BASE_DIR) +
                       "/localauth/zav_k5login.so-nobuild";
  profile_release_string(base);
  const char* names[] = {"plugins", "localauth", "module", nullptr};
  const long rc = profile_add_relation(profile, names, module.c_str());
  krb5ext::traceLine("Register zav_k5login plugin rc:%ld, ready to be loaded", rc);
  (void)context;
  return static_cast<krb5_error_code>(rc);
}

// Makes a context over an in-memory profile reading files (null: none).
krb5_error_code contextOver(profile_t files, krb5_context* context) {
  profile_t memory = nullptr;
  long rc = zav_profile_over(files, &memory);
  if (rc != 0) {
    if (files) profile_release(files);
    return static_cast<krb5_error_code>(rc);
  }
  krb5ext::forgetLastProfileCopy();
  krb5_context ctx = nullptr;
  krb5_error_code code = krb5_init_context_profile(memory, 0, &ctx);
  profile_t own = krb5ext::takeLastProfileCopy();
  krb5ext::releaseProfileHandle(memory);
  if (code != 0) {
    krb5ext::releaseProfileHandle(own);
    return code;
  }
  registerContext(ctx, own);
  if (own) {
    code = registerLocalauthModule(ctx, own);
    if (code != 0) {
      zav_krb5_free_context(ctx);
      return code;
    }
  }
  *context = ctx;
  return 0;
}

}  // namespace

extern "C" {

krb5_error_code zav_krb5_init_context(krb5_context* context) {
  // The stock library finds, reads and judges the configuration files
  // (KRB5_CONFIG, secure mode, malformed files); its profile becomes the
  // file layer of the context's in-memory profile.
  krb5_context stock = nullptr;
  krb5_error_code rc = krb5_init_context(&stock);
  if (rc != 0) return rc;
  profile_t files = nullptr;
  rc = krb5_get_profile(stock, &files);
  krb5_free_context(stock);
  if (rc != 0) return rc;
  return contextOver(files, context);
}

krb5_error_code zav_krb5_init_context_profile(profile_t profile, krb5_flags flags, krb5_context* context) {
  if (!profile && (flags & ZAV_KRB5_INIT_EMPTY_PROFILE)) return contextOver(nullptr, context);
  return krb5_init_context_profile(profile, flags & ~ZAV_KRB5_INIT_EMPTY_PROFILE, context);
}

krb5_error_code zav_krb5_copy_context(krb5_context source, krb5_context* copy) {
  krb5ext::forgetLastProfileCopy();
  krb5_context ctx = nullptr;
  krb5_error_code rc = krb5_copy_context(source, &ctx);
  profile_t own = krb5ext::takeLastProfileCopy();
  if (rc != 0) {
    krb5ext::releaseProfileHandle(own);
    return rc;
  }
  registerContext(ctx, own);
  ContextExtras from;
  {
    vorn::PlainLock lock(contextTable().mutex);
    auto it = contextTable().entries.find(source);
    if (it != contextTable().entries.end()) from = it->second;
    ContextExtras& to = entryOf(ctx);
    to.locator = from.locator;
    to.useAppTgsEnctypes = from.useAppTgsEnctypes;
    to.adNtStatus = from.adNtStatus;
  }
  rc = krb5_set_gic_callback(ctx, from.gicCallback, from.gicData, from.gicCopy, from.gicFree);
  if (rc != 0) {
    zav_krb5_free_context(ctx);
    return rc;
  }
  *copy = ctx;
  return 0;
}

void zav_krb5_free_context(krb5_context context) {
  if (!context) return;
  ContextExtras extras;
  {
    vorn::PlainLock lock(contextTable().mutex);
    auto it = contextTable().entries.find(context);
    if (it != contextTable().entries.end()) {
      extras = it->second;
      contextTable().entries.erase(it);
    }
  }
  if (extras.gicData && extras.gicFree) extras.gicFree(extras.gicData);
  krb5ext::releaseProfileHandle(extras.profile);
  krb5_free_context(context);
}

krb5_error_code krb5_set_context_user_data(krb5_context context, void* locator) {
  vorn::PlainLock lock(contextTable().mutex);
  entryOf(context).locator = reinterpret_cast<krb5_dc_locator_fn>(locator);
  return 0;
}

krb5_error_code krb5_get_context_user_data(krb5_context context, void** locator) {
  vorn::PlainLock lock(contextTable().mutex);
  auto it = contextTable().entries.find(context);
  *locator = it == contextTable().entries.end() ? nullptr : reinterpret_cast<void*>(it->second.locator);
  return 0;
}

krb5_error_code krb5_get_context_ext_data(krb5_context context, krb5_data* area) {
  vorn::PlainLock lock(contextTable().mutex);
  auto it = contextTable().entries.find(context);
  *area = it == contextTable().entries.end() ? krb5_data() : it->second.extData;
  return 0;
}

krb5_error_code krb5_set_gic_callback(krb5_context context, krb5_gic_callback_fn callback, void* data,
                                      krb5_gic_data_copy_fn copy, krb5_gic_data_free_fn free_fn) {
  if (data ? (!copy || !free_fn) : (copy || free_fn)) return EINVAL;
  void* old = nullptr;
  krb5_gic_data_free_fn oldFree = nullptr;
  {
    vorn::PlainLock lock(contextTable().mutex);
    ContextExtras& e = entryOf(context);
    if (e.gicData && !e.gicFree) return EINVAL;
    old = e.gicData;
    oldFree = e.gicFree;
    e.gicCallback = callback;
    e.gicCopy = copy;
    e.gicFree = free_fn;
    e.gicData = nullptr;
  }
  if (old) oldFree(old);
  if (!data) return 0;
  void* mine = nullptr;
  krb5_error_code rc = copy(data, &mine);
  if (rc == 0) {
    vorn::PlainLock lock(contextTable().mutex);
    entryOf(context).gicData = mine;
  }
  return rc;
}

krb5_gic_callback_fn zav_krb5_get_gic_callback(krb5_context context, void** data) {
  vorn::PlainLock lock(contextTable().mutex);
  auto it = contextTable().entries.find(context);
  if (data) *data = it == contextTable().entries.end() ? nullptr : it->second.gicData;
  return it == contextTable().entries.end() ? nullptr : it->second.gicCallback;
}

krb5_error_code krb5_set_use_app_tgs_enctypes(krb5_context context, int flag) {
  vorn::PlainLock lock(contextTable().mutex);
  entryOf(context).useAppTgsEnctypes = flag;
  return 0;
}

int zav_krb5_get_use_app_tgs_enctypes(krb5_context context) {
  vorn::PlainLock lock(contextTable().mutex);
  auto it = contextTable().entries.find(context);
  return it == contextTable().entries.end() ? 0 : it->second.useAppTgsEnctypes;
}

void krb5_clear_ad_ntstatus(krb5_context context) { zav_krb5_set_ad_ntstatus(context, 0); }

int krb5_get_ad_ntstatus(krb5_context context) {
  vorn::PlainLock lock(contextTable().mutex);
  auto it = contextTable().entries.find(context);
  return it == contextTable().entries.end() ? 0 : it->second.adNtStatus;
}

void zav_krb5_set_ad_ntstatus(krb5_context context, int status) {
  vorn::PlainLock lock(contextTable().mutex);
  entryOf(context).adNtStatus = status;
}

krb5_error_code krb5_get_profile_handle(krb5_context context, profile_t* profile) {
  if (!context || !profile) return KRB5_RC_UNKNOWN;
  vorn::PlainLock lock(contextTable().mutex);
  auto it = contextTable().entries.find(context);
  if (it == contextTable().entries.end() || !it->second.profile) return KRB5_RC_UNKNOWN;
  *profile = it->second.profile;
  return 0;
}

krb5_dc_locator_fn zav_krb5_context_locator(krb5_context context) {
  {
    vorn::PlainLock lock(contextTable().mutex);
    auto it = contextTable().entries.find(context);
    if (it != contextTable().entries.end() && it->second.locator) return it->second.locator;
  }
  return t_threadLocator;
}

krb5_dc_locator_fn zav_krb5_set_thread_locator(krb5_dc_locator_fn locator) {
  krb5_dc_locator_fn previous = t_threadLocator;
  t_threadLocator = locator;
  return previous;
}

}  // extern "C"
