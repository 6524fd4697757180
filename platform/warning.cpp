/*
 * Builds each warning as a complete line first, then writes and flushes it under one mutex, so
 * concurrent warnings do not mix.
 */
#include "platform/warning.h"

#include <iostream>
#include <mutex>
#include <string>

namespace velgrane::platform {

void warn(std::string_view text)
{
    static std::mutex mutex;
    std::string line = "Velgrane Benchmark warning: ";
    line += text;
    line += '\n';
    std::lock_guard lock(mutex);
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cerr.flush();
}

} // namespace velgrane::platform
