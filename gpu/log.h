#pragma once

#include <cstdint>
#include <string>

namespace velgrane {

// The GPU layer's diagnostic log. It is switched off: calls are checked and formatted by the
// compiler only, and nothing is written anywhere.
void log_message(std::uint8_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Where the log would go: VELGRANE_LOGFILE, else $TEMP/VelgranePluginLog.txt, else
// /tmp/VelgranePluginLog.txt (empty variables count as unset).
std::string log_file_path_from_environment();

// Set once at start-up from the environment.
extern const std::string log_file_path;

} // namespace velgrane
