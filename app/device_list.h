#pragma once

#include <iosfwd>

namespace velgrane::app {

// One line per GPU and CPU device of the device cache: "Device index: i  [name]".
void print_device_list(std::ostream& out);

} // namespace velgrane::app
