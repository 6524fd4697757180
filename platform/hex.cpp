/*
 * Converts bytes to hexadecimal text and back, letting OpenSSL handle the digits while the code
 * here handles sizes and failures.
 */
#include "platform/hex.h"

#include <openssl/crypto.h>

namespace velgrane::platform::hex {

std::string encode(std::span<const std::uint8_t> bytes)
{
    // The library also writes a terminator: two bytes need 5 characters, later cut to 4.
    std::string text(bytes.size() * 2 + 1, '\0');
    std::size_t length = 0;
    if (bytes.empty()
        || OPENSSL_buf2hexstr_ex(text.data(), text.size(), &length, bytes.data(), bytes.size(), '\0') != 1) {
        return {};
    }
    text.resize(bytes.size() * 2);
    return text;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text)
{
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(text.size() / 2);
    if (bytes.empty()) {
        return bytes;
    }
    // The library wants a terminated text; a view may not be one.
    const std::string terminated(text);
    std::size_t length = 0;
    // A zero byte inside the text ends it early for the library, so the decoded length falls short
    // and the text is refused.
    if (OPENSSL_hexstr2buf_ex(bytes.data(), bytes.size(), &length, terminated.c_str(), '\0') != 1
        || length != bytes.size()) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace velgrane::platform::hex
