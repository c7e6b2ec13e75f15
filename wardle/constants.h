// The key table of the NIS component: the configuration keys of the NIS
// daemon and its watchdog, and the daemon's logger names.
#ifndef WARDLE_CONSTANTS_H_
#define WARDLE_CONSTANTS_H_

#include <string>

namespace nis {

extern const std::string PROP_THREADS;
extern const std::string PROP_UPDATE;
extern const std::string PROP_MAPS;
extern const std::string PROP_EXCLUDE_MAPS;
extern const std::string PROP_TRUSTED_NETS;
extern const std::string PROP_SERVER_SWITCH;
extern const std::string PROP_MAX_MAP_SETS;
extern const std::string PROP_LARGEGROUP;
extern const std::string PROP_GROUP_NAME_LENGTH;
extern const std::string PROP_DOMAIN_NAME;
// Start-up grace of the probe (seconds, default 180).
extern const std::string PROP_STARTUP_TIME;
extern const std::string PROP_DATAHORDE;
extern const std::string PROP_PASSWD_EXPIRED;
extern const std::string PROP_NET_ADDR;
extern const std::string PROP_NET_TCP_PORT;
extern const std::string PROP_NET_UDP_PORT;
extern const std::string PROP_WATCH_ENABLED;
// The watchdog's check time-out (30), check frequency (20), death time-out
// (600) and maximum time-out (300), all in seconds.
extern const std::string PROP_WATCH_CHECK_TIMEOUT;
extern const std::string PROP_WATCH_CHECK_FREQUENCY;
extern const std::string PROP_WATCH_DEATH_TIMEOUT;
extern const std::string PROP_WATCH_MAX_TIMEOUT;
// The watchdog's retry maximum (2).
extern const std::string PROP_WATCH_RETRY_MAX;
// Host of the probe ("127.0.0.1").
extern const std::string PROP_WATCH_NET_ADDR;

extern const char* const NIVARO_LOGGER_NAME;
extern const char* const NIVARO_NETGROUP_LOG_NAME;
extern const char* const NIVARO_NETGROUP_SYNTAX_LOG_NAME;
extern const char* const NIVARO_NETGROUP_INVERSION_LOG_NAME;
extern const char* const NIS_CACHE_DIR;

}  // namespace nis

#endif  // WARDLE_CONSTANTS_H_
