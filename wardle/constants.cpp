// The key table of the NIS component.
#include "wardle/constants.h"

namespace nis {

// The extern declarations in the included header give these const objects external linkage;
// without them each would be local to this file.
const std::string PROP_THREADS = "nisd.threads";
const std::string PROP_UPDATE = "nisd.update.interval";
const std::string PROP_MAPS = "nisd.maps";
const std::string PROP_EXCLUDE_MAPS = "nisd.exclude.maps";
const std::string PROP_TRUSTED_NETS = "nisd.securenets";
const std::string PROP_SERVER_SWITCH = "nisd.server.switch.delay";
const std::string PROP_MAX_MAP_SETS = "nisd.maps.max";
const std::string PROP_LARGEGROUP = "nisd.largegroup.suffix";
const std::string PROP_GROUP_NAME_LENGTH = "nisd.largegroup.name.length";
const std::string PROP_DOMAIN_NAME = "nisd.domain.name";
// Checks pass without a probe until this delay plus one second has elapsed, so 0 still skips the
// first second.
const std::string PROP_STARTUP_TIME = "nisd.startup.delay";
const std::string PROP_DATAHORDE = "nisd.datahorde.enable";
const std::string PROP_PASSWD_EXPIRED = "nisd.passwd.expired.allow";
const std::string PROP_NET_ADDR = "nisd.net_addr";
const std::string PROP_NET_TCP_PORT = "nisd.port.tcp";
const std::string PROP_NET_UDP_PORT = "nisd.port.udp";
const std::string PROP_WATCH_ENABLED = "nisd.watch.enabled";
// Grows across retries: a value of 1 gives checks of 1, 2 and 4 seconds.
const std::string PROP_WATCH_CHECK_TIMEOUT = "nisd.watch.check.timeout";
const std::string PROP_WATCH_CHECK_FREQUENCY = "nisd.watch.check.frequency";
// Bounds the wait after SIGABRT, polled each second; the flush tool is started even if the daemon
// outlives it.
const std::string PROP_WATCH_DEATH_TIMEOUT = "nisd.watch.death.timeout";
const std::string PROP_WATCH_MAX_TIMEOUT = "nisd.watch.max.timeout";
// Read as text, where empty means 2 and a prefix sets the base: "010" gives 8 retries.
const std::string PROP_WATCH_RETRY_MAX = "nisd.watch.retry.max";
const std::string PROP_WATCH_NET_ADDR = "nisd.watch.net_addr";

const char* const NIVARO_LOGGER_NAME = "nivaro";
const char* const NIVARO_NETGROUP_LOG_NAME = "nivaro.netgroup";
const char* const NIVARO_NETGROUP_SYNTAX_LOG_NAME = "nivaro.netgroup.syntax";
const char* const NIVARO_NETGROUP_INVERSION_LOG_NAME = "nivaro.netgroup.inv";
const char* const NIS_CACHE_DIR = "nis";

}  // namespace nis
