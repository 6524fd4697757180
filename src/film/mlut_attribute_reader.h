#pragma once

#include "src/film/lut_attributes.h"

#include <memory>

namespace velgrane::platform::film {

// The expand attributes straight from an mlut file: no key, so nothing is deciphered, and no
// cache folder, so no cache file is read or written.
class MLutAttributeReader : public LutAttributeReader {
public:
    Expected<LutAttributes> read(const std::string& path) const override;
};

// One shared reader for the profile databases.
std::shared_ptr<const LutAttributeReader> mlut_attribute_reader();

} // namespace velgrane::platform::film
