#include "names.h"

namespace vorn {
namespace PN {
const std::string ROOT_LOGGER_NAME = "log";
const std::string LOGGER_PROGRAM_IGNORE = "logger.program.ignore";
const std::string LOGGER_DESTINATION = "logger.destination";
const std::string LOGGER_FACILITY = "logger.facility";
const std::string LOGGER_OPENLOG = "logger.openlog";
const std::string LOGGER_QUEUE_SIZE = "logger.queue.size";
const std::string LOGGER_SHOW_MORE = "logger.showmore";
const std::string LOGGER_FILE_MAXCOUNT = "logger.file.maxcount";
const std::string LOGGER_FILE_MAXSIZE = "logger.file.maxsize";
const std::string LOGGER_FILE_FLUSH_FREQUENCY = "logger.file.flush.frequency";
const std::string LOGGER_FILE_ZIP_BACKUP = "logger.file.zip.backup";
const std::string ROOT_MEMORY_NAME = "logger.memory.log";
const std::string LOGGER_MEMORY_ENABLED = "logger.memory.enabled";
const std::string LOGGER_MEMORY_SIZE = "logger.memory.bufsize";
const std::string LOGGER_MEMORY_LOG_LEVEL = "logger.memory.log";
const std::string VORND_STACKSIZE_CLIENT_THREADS = "kelvard.clients.threads.stacksize";
const std::string VORND_USE_THREAD_PRIORITY = "kelvard.clients.threads.priority";
const std::string QUEUEABLE_RANDOM_DELAY_INTERVAL = "queueable.random.delay.interval";
const std::string DISABLE_VORU_FILES = "voru.files.disabled";
const std::string RANDOM_PASSWORD_GENERATE_TRY = "kelvard.random.password.generate.try";
const std::string RANDOM_PASSWORD_COMPLEXITY_PATTERN = "kelvard.random.password.complexity.pattern";
const std::string RANDOM_PASSWORD_LENGTH_MIN = "kelvard.random.password.length.min";
const std::string RANDOM_PASSWORD_LENGTH_MAX = "kelvard.random.password.length.max";
const std::string KELVARD_TCP_CONNECT_TIMEOUT = "kelvard.tcp.connect.timeout";
const std::string AUDITTRAIL_TARGETS = "audittrail.targets";
const std::string AUDITTRAIL_OLVANTI_SUITE_TRUSTED_PATH_MACHINECRED_SKIPPQ =
    "audittrail.Olvanti_Suite.Trusted_Path.machinecred.skippq";
}  // namespace PN
}  // namespace vorn

const std::string AD_ALL_OBJECTS = "(objectclass=*)";
const std::string AD_DN = "_dn";
const std::string VORN_CN_FOREIGN_USER = "CN=Foreign User,CN=One Way Trust";
const std::string PRIVATE_GROUP_CN = "CN=AutoPrivateGroup,";
const std::string MAIN_RUN_QUEUE = "bg-MAIN";
const std::string SECOND_RUN_QUEUE = "bg-SECOND";
