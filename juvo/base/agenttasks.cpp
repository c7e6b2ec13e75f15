#include "juvo/base/include/agenttasks.h"

#include "juvo/base/include/adagent.h"
void ADAgent::ScheduleBGAllCacheFlush() {}
void ADAgent::flushAllCaches() {}
void ADAgent::shutdown() {}
FlushAllCaches::FlushAllCaches() : name("FlushAllCaches") {}
void FlushAllCaches::run() {}
FlushAllCaches::~FlushAllCaches() {}
bool FlushAllCaches::isDeDupable() { return true; }
const std::string& FlushAllCaches::getKey() { return name; }
BGKrb5CredRenew::BGKrb5CredRenew() : name("BGKrb5CredRenew") {}
void BGKrb5CredRenew::run() {}
BGKrb5CredRenew::~BGKrb5CredRenew() {}
bool BGKrb5CredRenew::isDeDupable() { return true; }
const std::string& BGKrb5CredRenew::getKey() { return name; }
