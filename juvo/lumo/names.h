// The table of well-known names: every configuration key (vorn::PN), the
// feature names (vorn::FN) and the attribute and marker constants, each one
// process-wide constant string built before main runs.
#ifndef JUVO_LUMO_NAMES_H
#define JUVO_LUMO_NAMES_H

#include <string>

namespace vorn {
namespace PN {
extern const std::string ROOT_LOGGER_NAME;
extern const std::string LOGGER_PROGRAM_IGNORE;
extern const std::string LOGGER_DESTINATION;
extern const std::string LOGGER_FACILITY;
extern const std::string LOGGER_OPENLOG;
extern const std::string LOGGER_QUEUE_SIZE;
extern const std::string LOGGER_SHOW_MORE;
extern const std::string LOGGER_FILE_MAXCOUNT;
extern const std::string LOGGER_FILE_MAXSIZE;
extern const std::string LOGGER_FILE_FLUSH_FREQUENCY;
extern const std::string LOGGER_FILE_ZIP_BACKUP;
extern const std::string ROOT_MEMORY_NAME;
extern const std::string LOGGER_MEMORY_ENABLED;
extern const std::string LOGGER_MEMORY_SIZE;
extern const std::string LOGGER_MEMORY_LOG_LEVEL;
extern const std::string VORND_STACKSIZE_CLIENT_THREADS;
extern const std::string VORND_USE_THREAD_PRIORITY;
extern const std::string QUEUEABLE_RANDOM_DELAY_INTERVAL;
extern const std::string DISABLE_VORU_FILES;
extern const std::string RANDOM_PASSWORD_GENERATE_TRY;
extern const std::string RANDOM_PASSWORD_COMPLEXITY_PATTERN;
extern const std::string RANDOM_PASSWORD_LENGTH_MIN;
extern const std::string RANDOM_PASSWORD_LENGTH_MAX;
extern const std::string KELVARD_TCP_CONNECT_TIMEOUT;
extern const std::string AUDITTRAIL_TARGETS;
extern const std::string AUDITTRAIL_OLVANTI_SUITE_TRUSTED_PATH_MACHINECRED_SKIPPQ;
}  // namespace PN
}  // namespace vorn

extern const std::string AD_ALL_OBJECTS;
extern const std::string AD_DN;
extern const std::string VORN_CN_FOREIGN_USER;
extern const std::string PRIVATE_GROUP_CN;
extern const std::string MAIN_RUN_QUEUE;
extern const std::string SECOND_RUN_QUEUE;

#endif  // JUVO_LUMO_NAMES_H
