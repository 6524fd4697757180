#pragma once

#include <string_view>

namespace velgrane::platform {

// One whole line on standard error, "Velgrane Benchmark warning: " and the text, for a fault the
// program has worked around and goes on from.
void warn(std::string_view text);

} // namespace velgrane::platform
