/*
 * Converts bytes to base-58 text and back by treating the input as one big-endian number, held in
 * a digit array that is multiplied and added to in place. Leading zero bytes add nothing to that
 * number, so they are counted apart and carried as leading '1' characters. The checked variants
 * wrap the plain ones: encoding appends the CRC first, decoding compares and strips it last.
 */
#include "network/signing/base58.h"

#include "network/signing/crc32.h"

#include <array>
#include <cstdint>

namespace ed25519::base58 {
namespace {

constexpr char alphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

constexpr std::array<std::int8_t, 256> digit_table = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 58; ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}();

// The C locale's isspace set, without consulting the process locale.
constexpr bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string encode(std::span<const unsigned char> bytes)
{
    std::size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0) {
        ++zeros;
    }
    const std::size_t rest = bytes.size() - zeros;
    // log(256) / log(58) < 1.38: room for every digit of the number.
    std::vector<unsigned char> digits(rest * 138 / 100 + 1, 0);
    std::size_t used = 0;
    for (std::size_t i = zeros; i < bytes.size(); ++i) {
        unsigned carry = bytes[i];
        std::size_t j = 0;
        // Multiplies the number by 256 and adds the byte, starting at the least significant digit
        // and running past the used digits while a carry remains. For bytes 01 00, digit 1 becomes
        // 256 = 4 * 58 + 24, so the digits are 4 and 24, written "5R".
        for (auto it = digits.rbegin(); (carry != 0 || j < used) && it != digits.rend(); ++it, ++j) {
            carry += 256u * *it;
            *it = static_cast<unsigned char>(carry % 58);
            carry /= 58;
        }
        used = j;
    }
    // The number sits at the back of the array. For empty or all-zero input used is 0, so first is
    // already the end and only the '1' characters remain.
    auto first = digits.begin() + static_cast<std::ptrdiff_t>(digits.size() - used);
    while (first != digits.end() && *first == 0) {
        ++first;
    }
    std::string text(zeros, '1');
    text.reserve(zeros + static_cast<std::size_t>(digits.end() - first));
    for (auto it = first; it != digits.end(); ++it) {
        text.push_back(alphabet[*it]);
    }
    return text;
}

std::optional<std::vector<unsigned char>> decode(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && is_space(text[at])) {
        ++at;
    }
    std::size_t zeros = 0;
    // Only leading '1' characters stand for zero bytes; a later one is an ordinary digit 0.
    while (at < text.size() && text[at] == '1') {
        ++zeros;
        ++at;
    }
    // log(58) / log(256) < 0.733: room for every byte of the number.
    std::vector<unsigned char> number((text.size() - at) * 733 / 1000 + 1, 0);
    std::size_t used = 0;
    for (; at < text.size() && !is_space(text[at]); ++at) {
        // The cast keeps characters above 127 from becoming negative indexes where char is signed.
        const int digit = digit_table[static_cast<unsigned char>(text[at])];
        if (digit < 0) {
            return std::nullopt;
        }
        unsigned carry = static_cast<unsigned>(digit);
        std::size_t j = 0;
        for (auto it = number.rbegin(); (carry != 0 || j < used) && it != number.rend(); ++it, ++j) {
            carry += 58u * *it;
            *it = static_cast<unsigned char>(carry % 256);
            carry /= 256;
        }
        used = j;
    }
    while (at < text.size() && is_space(text[at])) {
        ++at;
    }
    // The digit loop stops at the first white space, so text still left after the trailing run
    // means a gap inside, as in "2 3".
    if (at != text.size()) {
        return std::nullopt;
    }
    auto first = number.end() - static_cast<std::ptrdiff_t>(used);
    while (first != number.end() && *first == 0) {
        ++first;
    }
    std::vector<unsigned char> bytes(zeros, 0);
    bytes.insert(bytes.end(), first, number.end());
    return bytes;
}

std::string encode_check(std::span<const unsigned char> bytes)
{
    std::vector<unsigned char> checked(bytes.begin(), bytes.end());
    const std::uint32_t crc = crc32(bytes);
    for (int i = 0; i < 4; ++i) {
        // A CRC of 0x11223344 is appended as 44 33 22 11.
        checked.push_back(static_cast<unsigned char>(crc >> (8 * i)));
    }
    return encode(checked);
}

std::optional<std::vector<unsigned char>> decode_check(std::string_view text)
{
    auto bytes = decode(text);
    // With fewer than four bytes there is no room for a check, and the subtraction below would
    // wrap around.
    if (!bytes || bytes->size() < 4) {
        return std::nullopt;
    }
    const std::size_t n = bytes->size() - 4;
    std::uint32_t stored = 0;
    for (int i = 3; i >= 0; --i) {
        stored = (stored << 8) | (*bytes)[n + static_cast<std::size_t>(i)];
    }
    if (crc32(std::span(bytes->data(), n)) != stored) {
        return std::nullopt;
    }
    bytes->resize(n);
    return bytes;
}

} // namespace ed25519::base58
