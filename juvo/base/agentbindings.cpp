#include "juvo/base/include/adagent.h"
bool ADAgent::krbCacheBind(boost::shared_ptr<ADBinding>&, krb5_creds*) { return false; }
void ADAgent::ageBindings() {}
bool ADAgent::scheduleAgeBindings(int) { return false; }
bool ADAgent::refreshBindings() { return false; }
bool ADAgent::forceRefreshBinding(VARedarBinding*) { return false; }
void ADAgent::disconnectBindings() {}
bool ADAgent::checkMachineAccount(Binding*) { return false; }
void ADAgent::onConnect() {}
void ADAgent::findSite() {}
std::string ADAgent::getBestLocalSiteDC(const std::string&, bool) { return std::string(); }
std::string ADAgent::getNextClosestSite(const std::string&) { return std::string(); }
extern "C" void TimeWorkerAgeBindings(void*) {}
