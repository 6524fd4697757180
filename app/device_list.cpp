/*
 * Takes the cache's device list once and prints each entry's position and name, so an empty list
 * prints nothing.
 */
#include "app/device_list.h"

#include "gpu/device_cache.h"

#include <ostream>

namespace velgrane::app {

void print_device_list(std::ostream& out)
{
    const auto devices = gpu_device_cache::instance().get_device_list();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        out << "Device index: " << i << "  [" << device::get_name(devices[i]) << "]" << std::endl;
    }
}

} // namespace velgrane::app
