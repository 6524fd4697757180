/*
 * Converts between UTF-8 and wide text with one code point per wide character, and reads
 * environment variables. Both conversions are strict: a single invalid place makes the whole
 * result empty instead of giving partial text, so a caller can tell a failure from empty input
 * only by looking at the input.
 */
#include "platform/text/text.h"

#include <cstdint>
#include <cstdlib>

namespace velgrane::platform {

std::wstring utf8_to_wide(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char lead = s[i];
        std::uint32_t cp;
        std::size_t extra;
        std::uint32_t min;
        // The lead byte tells how many bytes follow, and min is the smallest code point that needs
        // that length. A stray continuation byte matches no case and fails.
        if (lead < 0x80) {
            cp = lead, extra = 0, min = 0;
        } else if ((lead & 0xe0) == 0xc0) {
            cp = lead & 0x1f, extra = 1, min = 0x80;
        } else if ((lead & 0xf0) == 0xe0) {
            cp = lead & 0x0f, extra = 2, min = 0x800;
        } else if ((lead & 0xf8) == 0xf0) {
            cp = lead & 0x07, extra = 3, min = 0x10000;
        } else {
            return {};
        }
        // The sequence must end inside the text: E2 82 alone needs index 2 but has size 2, so it
        // fails before reading past the end.
        if (i + extra >= n && extra > 0) {
            return {};
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xc0) != 0x80) {
                return {};
            }
            // Each following byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            cp = (cp << 6) | (s[i + k] & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
            return {};
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += extra + 1;
    }
    return out;
}

// A null pointer counts as empty text, which std::string could not be built from.
std::wstring utf8_to_wide(const char* text) { return text ? utf8_to_wide(std::string(text)) : std::wstring(); }

std::string wide_to_utf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const auto cp = static_cast<std::uint32_t>(wc);
        // The same values are refused as in the other direction, so the output can be converted
        // back.
        if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
            return {};
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else if (cp < 0x10000) {
            // Four bits go in the first byte and six in each of the others: U+20AC becomes E2 82
            // AC.
            out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        }
    }
    return out;
}

std::string get_env(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    // The value is copied, since a later change to the environment may invalidate the pointer.
    return value ? std::string(value) : std::string();
}

} // namespace velgrane::platform
