// Feature switches read from the configuration store.
#include "juvo/util/include/feature.h"

#include "juvo/util/include/log.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/properties.h"

bool msPamPrivEscalationFeatureEnabled() {
  vorn::LoggerPtr log = vorn::GetLogger("util.feature");
  bool enabled = vorn::Props()->getBool(vorn::PN::MICROSOFT_PAM_PRIV_ESCALATION_ENABLED, false);
  if (enabled)
    VORN_LOG(log, vorn::Logger::TRACE, "Feature %s is enabled.", vorn::FN::MICROSOFT_PAM_PRIV_ESCALATION.c_str());
  return enabled;
}
