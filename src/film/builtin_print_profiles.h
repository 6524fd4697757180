#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velgrane::print {

// A print medium that exists without a database row.
struct BuiltinProfileEntry {
    std::string id;
    std::string caption;
    std::string path; // LUT file; empty for a medium without one
    std::uint64_t hash = 0; // FNV-1a of id
    bool is_builtin = false; // needs no LUT file
    bool compensate_paper = false;
    bool normalize = false;
    bool cineon_print_space = false;
    bool stored_in_container = false;

    friend bool operator==(const BuiltinProfileEntry&, const BuiltinProfileEntry&) = default;
};

class builtin_profile_list {
public:
    // The process-wide list, built on first use. Entry 0 is the medium whose flags apply when
    // print is switched off.
    static const std::vector<BuiltinProfileEntry>& instance();
};

} // namespace velgrane::print
