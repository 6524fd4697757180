/*
 * Obtains the LUT payload key from the environment or the build setting. The outcome, key or
 * error, is kept until the process ends, so later changes to the environment have no effect.
 */
#include "platform/blowfish.h"
#include "platform/hex.h"
#include "platform/text/text.h"

#ifndef VELGRANE_LUT_KEY_SETTING
#define VELGRANE_LUT_KEY_SETTING ""
#endif

namespace velgrane {

Expected<std::vector<std::uint8_t>> parse_lut_payload_key(const std::string& text)
{
    // The length is tested here because decode accepts any even count; 64 digits give 32 bytes.
    auto bytes = text.size() == 64 ? platform::hex::decode(text) : std::nullopt;
    if (!bytes) {
        return unexpected_error(604, "LUT payload key must be 64 hexadecimal digits");
    }
    return *bytes;
}

const Expected<std::vector<std::uint8_t>>& lut_payload_key()
{
    // Built on first use, never before main, so no static of another file can see it unset.
    static const Expected<std::vector<std::uint8_t>> key = []() -> Expected<std::vector<std::uint8_t>> {
        std::string text = platform::get_env("VELGRANE_LUT_KEY");
        // The build setting stands in for an empty value only: a malformed one ends in the
        // parser's error.
        if (text.empty()) {
            text = VELGRANE_LUT_KEY_SETTING;
        }
        if (text.empty()) {
            return unexpected_error(604, "LUT payload key is not set: VELGRANE_LUT_KEY holds none and the build "
                                         "gave none");
        }
        return parse_lut_payload_key(text);
    }();
    return key;
}

} // namespace velgrane
