#include "juvo/base/include/adagent.h"
#include "juvo/base/include/adbind.h"
void ADAgent::start() {}
void CreateCLIAgent(ADBind&, const std::string&, const std::string&, const std::string&, const std::string&) {}
