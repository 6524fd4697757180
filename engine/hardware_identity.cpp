#include "engine/hardware_identity.h"

#include "engine/settings.h"

namespace velgrane::benchmark {

std::string local_hardware_name(const std::string& device_name)
{
    return "Your " + device_name + engine_version_suffix;
}

std::string local_hardware_id(const std::string& device_name)
{
    const std::string text = device_name + engine_version_suffix;
    std::string id;
    id.reserve(text.size());
    for (const char c : text) {
        if (c == '(' || c == ')') {
            continue;
        }
        // Byte by byte on purpose: each byte of a multi-byte character becomes its own "-".
        if (c >= 'A' && c <= 'Z') {
            id += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            id += c;
        } else {
            id += '-';
        }
    }
    return id;
}

} // namespace velgrane::benchmark
