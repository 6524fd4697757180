/*
 * Supplies resolution lists from a built-in pair, a JSON file or single texts from the command
 * line. A file goes through read_resolutions_file to resolutions_from_json, which checks the
 * entries in turn and stops at the first bad one; parse_resolution handles one text and takes its
 * id from the caller.
 */
#include "tools/service/resolution_list.h"

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace velgrane::service {
namespace {

// The whole text must be a decimal number from 1 up to the largest 64-bit value. "0", "-5", "64px"
// and empty text give nullopt.
std::optional<std::uint64_t> positive(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::vector<benchmark::Resolution> default_resolutions()
{
    return {
        {"r1", "64x36", 64, 36},
        {"r2", "128x72", 128, 72},
    };
}

nlohmann::json resolution_to_json(const benchmark::Resolution& resolution)
{
    return {
        {"id", resolution.id},
        {"name", resolution.name},
        {"width", resolution.width},
        {"height", resolution.height},
    };
}

// The order of the array is kept, and an empty array gives an empty list without an error.
// Messages count entries from 1, so a fault in list[0] is reported as Resolution 1.
Expected<std::vector<benchmark::Resolution>> resolutions_from_json(const nlohmann::json& list)
{
    if (!list.is_array()) {
        return unexpected_error(604, "The resolution list must be a JSON array");
    }
    std::vector<benchmark::Resolution> resolutions;
    std::set<std::string> ids;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string where = "Resolution " + std::to_string(i + 1) + ": ";
        benchmark::Resolution r;
        try {
            // A bad entry can show itself in two ways: as a returned Error, whose code is passed
            // on, or as an exception of the JSON library, which becomes 604 below.
            if (Error e = r.from_json(list[i])) {
                return unexpected_error(e.value(), where + e.message());
            }
        } catch (const nlohmann::json::exception& e) {
            return unexpected_error(604, where + e.what());
        }
        // insert reports false for an id already seen. The check has to come before the entry is
        // moved into the list.
        if (!ids.insert(r.id).second) {
            return unexpected_error(604, where + "the id " + r.id + " is used twice");
        }
        resolutions.push_back(std::move(r));
    }
    return resolutions;
}

Expected<std::vector<benchmark::Resolution>> read_resolutions_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return unexpected_error(602, "The resolution file " + path + " could not be opened");
    }
    std::ostringstream text;
    text << file.rdbuf();
    // The two false arguments turn off exceptions and comments in the JSON, so a syntax error, or
    // an empty file, comes back as a discarded value.
    const auto list = nlohmann::json::parse(text.str(), nullptr, false, false);
    if (list.is_discarded()) {
        return unexpected_error(604, "The resolution file " + path + " is not JSON");
    }
    return resolutions_from_json(list);
}

Expected<benchmark::Resolution> parse_resolution(std::string_view text, std::string id)
{
    // The colon is looked for first, so a name may hold 'x' or further colons: "64x36:max:1" gives
    // 64, 36 and the name "max:1".
    const std::size_t colon = text.find(':');
    const std::string_view size = text.substr(0, colon);
    const std::size_t x = size.find('x');
    // Only the first 'x' divides the size, so "1x2x3" fails because "2x3" is not a number.
    const auto width = x == std::string_view::npos ? std::nullopt : positive(size.substr(0, x));
    const auto height = x == std::string_view::npos ? std::nullopt : positive(size.substr(x + 1));
    if (!width || !height) {
        return unexpected_error(604, "A resolution is WIDTHxHEIGHT[:NAME] with positive sizes: " + std::string(text));
    }
    // Without a colon the size text doubles as the name, so "64x36" is named "64x36"; a colon with
    // nothing after it gives an empty name.
    std::string name = colon == std::string_view::npos ? std::string(size) : std::string(text.substr(colon + 1));
    return benchmark::Resolution{std::move(id), std::move(name), *width, *height};
}

} // namespace velgrane::service
