// Feature switches: whether an optional feature of the system is switched on
// by configuration. Read from the configuration store at every call, so a
// reload takes effect at the next call.
#ifndef JUVO_UTIL_INCLUDE_FEATURE_H_
#define JUVO_UTIL_INCLUDE_FEATURE_H_

// True when "microsoft.pam.privilege.escalation.enabled" is "true", "yes" or
// "1" (any case); any other value, or none, leaves the feature off. Logs TRACE
// "Feature microsoft.pam.privilege.escalation is enabled." on "util.feature"
// when it is on. Any thread may call it.
bool msPamPrivEscalationFeatureEnabled();

#endif  // JUVO_UTIL_INCLUDE_FEATURE_H_
