/*
 * Builds the fixed table of print media that have no LUT path, working out each entry's hash from
 * its id before the table is first handed out.
 */
#include "src/film/builtin_print_profiles.h"

#include "gpu/core/string_hash.h"

namespace velgrane::print {

const std::vector<BuiltinProfileEntry>& builtin_profile_list::instance()
{
    static const std::vector<BuiltinProfileEntry> list = [] {
        std::vector<BuiltinProfileEntry> entries{
            {"linear", "Linear", "", 0, true, false, true, false, true},
            {"cineon:film-log", "Cineon Film Log", "", 0, true, true, false, true, true},
            {"kodak:endura-glossy:paper", "Kodak Endura Glossy Paper", "", 0, true, false, false, false, true},
        };
        // Computing the hash here, over the 0 in each row, keeps it in step with an edited id.
        for (BuiltinProfileEntry& entry : entries) {
            entry.hash = hash::fnv1a(entry.id);
        }
        return entries;
    }();
    return list;
}

} // namespace velgrane::print
