/*
 * Discards log messages and resolves the log path during static initialisation, so another file's
 * static initialiser may run before log_file_path is constructed.
 */
#include "gpu/log.h"

#include "platform/text/text.h"

namespace velgrane {

void log_message(std::uint8_t, const char*, ...) {}

std::string log_file_path_from_environment()
{
    if (auto path = platform::get_env("VELGRANE_LOGFILE"); !path.empty()) {
        return path;
    }
    if (auto temp = platform::get_env("TEMP"); !temp.empty()) {
        return temp + "/VelgranePluginLog.txt";
    }
    return "/tmp/VelgranePluginLog.txt";
}

const std::string log_file_path = log_file_path_from_environment();

} // namespace velgrane
