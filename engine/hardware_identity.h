#pragma once

#include <string>

namespace velgrane::benchmark {

// The local measurement's display name: "Your " + device name + the engine version suffix.
std::string local_hardware_name(const std::string& device_name);

// Its id: device name and version suffix without parentheses, ASCII letters and digits in
// lower case and every other byte as "-".
std::string local_hardware_id(const std::string& device_name);

} // namespace velgrane::benchmark
