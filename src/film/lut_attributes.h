#pragma once

#include "gpu/core/error.h"

#include <string>

namespace velgrane::platform::film {

// The expand attributes of a film LUT file, with the defaults of a file that has none.
struct LutAttributes {
    std::int32_t expand_blending_mode = 0;
    float expand_impact = 1.0f;
};

// Reads the attributes of a film LUT file without deciphering its payloads or touching a disk
// cache. The film database's refresh fills missing expand values through it; the LUT file
// reader implements it.
class LutAttributeReader {
public:
    virtual ~LutAttributeReader() = default;
    virtual Expected<LutAttributes> read(const std::string& path) const = 0;
};

} // namespace velgrane::platform::film
