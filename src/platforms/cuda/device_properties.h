#pragma once

#include <driver_types.h>

namespace velgrane::cuda {

// The runtime's properties of a device, queried once per device and kept for the process. A
// failed query gives a zeroed record and is asked again next time.
cudaDeviceProp device_properties(int ordinal);

} // namespace velgrane::cuda
