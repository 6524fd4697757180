/*
 * Gets the two expand values of a LUT file by loading its mlut record and asking the record's
 * getters, which also supply the defaults. One stateless reader object serves the whole process.
 */
#include "src/film/mlut_attribute_reader.h"

#include "src/film/mlut_xmp.h"

namespace velgrane::platform::film {

Expected<LutAttributes> MLutAttributeReader::read(const std::string& path) const
{
    const Expected<MLutXmp> record = MLutXmp::load(path);
    if (!record) {
        return std::unexpected(record.error());
    }
    return LutAttributes{record->get_expand_blending_mode(), record->get_expand_impact()};
}

std::shared_ptr<const LutAttributeReader> mlut_attribute_reader()
{
    static const std::shared_ptr<const LutAttributeReader> reader = std::make_shared<MLutAttributeReader>();
    return reader;
}

} // namespace velgrane::platform::film
