/*
 * Turns bytes into Base64 text and back. Encoding takes three bytes at a time, writes four
 * characters for them and breaks lines as it goes. Both decode overloads share one template loop,
 * which gathers 6-bit values until four of them make three bytes and hands each byte to a callback
 * that appends it to the caller's container.
 */
#include "gpu/core/base64.h"

#include <array>

namespace velgrane::base64 {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Entries for '+' (43) to 'z' (122): value + 62, or '$' for characters outside the alphabet.
constexpr std::array<std::uint8_t, 80> reverse_table = [] {
    std::array<std::uint8_t, 80> table{};
    // Stored values run from 62 to 125, so none can be mistaken for the '$' (36) that marks a gap;
    // 'A' (65) puts 62 at index 22.
    table.fill('$');
    for (int v = 0; v < 64; ++v) {
        table[static_cast<unsigned char>(alphabet[v]) - 43] = static_cast<std::uint8_t>(v + 62);
    }
    return table;
}();

template <typename Emit>
void decode_chars(const std::uint8_t* begin, const std::uint8_t* end, Emit&& emit)
{
    std::uint8_t c[4] = {};
    unsigned k = 0;
    for (const std::uint8_t* p = begin; p != end; ++p) {
        if (*p < 43 || *p > 122 || reverse_table[*p - 43] == '$') {
            continue;
        }
        c[k++] = static_cast<std::uint8_t>(reverse_table[*p - 43] - 62);
        if (k == 4) {
            emit(static_cast<std::uint8_t>((c[0] << 2) | (c[1] >> 4)));
            emit(static_cast<std::uint8_t>((c[1] << 4) | (c[2] >> 2)));
            emit(static_cast<std::uint8_t>((c[2] << 6) | c[3]));
            k = 0;
        }
    }
    for (unsigned i = k; i < 4; ++i) {
        c[i] = 0;
    }
    // Two or three left-over characters give one or two bytes; a single one holds only 6 bits and
    // gives none. "TQ==" leaves 19 and 16, so (19 << 2) | (16 >> 4) = 77, the letter M.
    if (k >= 2) {
        emit(static_cast<std::uint8_t>((c[0] << 2) | (c[1] >> 4)));
    }
    if (k >= 3) {
        emit(static_cast<std::uint8_t>((c[1] << 4) | (c[2] >> 2)));
    }
}

} // namespace

std::string encode(const std::string& bytes, int line_length)
{
    const std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
    // A line_length below 4 gives 0 here, and then every group ends its own line.
    const std::uint32_t groups_per_line = line_length > 0 ? static_cast<std::uint32_t>(line_length) / 4 : 0;
    std::string out;
    out.reserve(length / 3 * 4 + 4 + (groups_per_line ? length / (groups_per_line * 3) * 2 : length) + 2);

    std::uint32_t groups_on_line = 0;
    for (std::uint32_t offset = 0; offset <= length; offset += 3) {
        const std::uint32_t n = std::min<std::uint32_t>(3, length - offset);
        if (n > 0) {
            const std::uint8_t b0 = static_cast<std::uint8_t>(bytes[offset]);
            const std::uint8_t b1 = n > 1 ? static_cast<std::uint8_t>(bytes[offset + 1]) : 0;
            const std::uint8_t b2 = n > 2 ? static_cast<std::uint8_t>(bytes[offset + 2]) : 0;
            out += alphabet[b0 >> 2];
            out += alphabet[((b0 & 3) << 4) | (b1 >> 4)];
            out += n >= 2 ? alphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
            out += n == 3 ? alphabet[b2 & 63] : '=';
            ++groups_on_line;
        }
        // "Man" becomes TWFu and CR LF, as 0 + 3 equals the length; "M" becomes TQ== with no line
        // end unless that group fills the line.
        if (groups_on_line > 0 && (offset + 3 == length || groups_on_line >= groups_per_line)) {
            out += "\r\n";
            groups_on_line = 0;
        }
    }
    return out;
}

void decode(const std::vector<std::uint8_t>& text, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    // Whole groups give three bytes each and a remainder at most two, so appending never
    // reallocates.
    bytes.reserve(text.size() / 4 * 3 + 2);
    decode_chars(text.data(), text.data() + text.size(), [&](std::uint8_t b) { bytes.push_back(b); });
}

std::string decode(const std::string& text)
{
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    decode_chars(data, data + text.size(), [&](std::uint8_t b) { bytes.push_back(static_cast<char>(b)); });
    return bytes;
}

} // namespace velgrane::base64
