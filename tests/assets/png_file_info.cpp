/*
 * Walks a PNG file from chunk to chunk, checking each length and CRC before it uses the contents.
 * The header fields are taken from the first chunk, and the result is handed out only on reaching
 * an IEND that ends the file. Each failure leaves through fail, which sets the optional message
 * and returns an empty result.
 */
#include "tests/assets/png_file_info.h"

#include <zlib.h>

#include <array>
#include <cstring>

namespace velgrane::test {
namespace {

std::uint32_t big_endian(const std::uint8_t* p)
{
    // The bytes are widened before the shift; a plain uint8_t would become a signed int, too small
    // for a top byte of 0x80 or more shifted by 24.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::optional<PngInfo> fail(std::string* problem, const char* text)
{
    if (problem)
        *problem = text;
    return std::nullopt;
}

} // namespace

std::optional<PngInfo> read_png_info(std::span<const std::uint8_t> file, std::string* problem)
{
    static constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (file.size() < signature.size() || std::memcmp(file.data(), signature.data(), signature.size()) != 0)
        return fail(problem, "no PNG signature");

    PngInfo info;
    std::size_t at = signature.size();
    bool first = true;
    // A chunk has at least 12 bytes: length, type and CRC at 4 each. This condition also keeps the
    // subtraction below from wrapping.
    while (at + 12 <= file.size()) {
        const std::uint32_t length = big_endian(file.data() + at);
        // With a 33-byte file and at = 8, up to 33 - 8 - 12 = 13 data bytes fit, just enough for
        // IHDR.
        if (length > file.size() - at - 12)
            return fail(problem, "chunk runs past the end");
        const std::uint8_t* type = file.data() + at + 4;
        const std::uint8_t* data = type + 4;
        // The CRC covers the type and the data but not the length field, hence length + 4 from the
        // type on.
        const auto crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), type, length + 4));
        if (crc != big_endian(data + length))
            return fail(problem, "chunk CRC mismatch");
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13)
                return fail(problem, "IHDR is not the first chunk");
            info.width = big_endian(data);
            info.height = big_endian(data + 4);
            info.bit_depth = data[8];
            info.colour_type = data[9];
            info.interlace = data[12];
            first = false;
        }
        at += length + 12;
        if (std::memcmp(type, "IEND", 4) == 0) {
            if (at != file.size())
                return fail(problem, "bytes after IEND");
            return info;
        }
    }
    return fail(problem, "no IEND chunk");
}

} // namespace velgrane::test
