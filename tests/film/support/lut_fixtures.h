#pragma once

// mlut and clut files as the program that makes them would write them: XMP packets written with
// Exiv2, LUT images enciphered with a test key and base64-encoded.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velgrane::test {

// The key the fixtures are enciphered with (32 bytes), and another one.
std::vector<std::uint8_t> lut_test_key();
std::vector<std::uint8_t> wrong_lut_test_key();

enum class LutKind { mlut, clut };

struct LutFile {
    LutKind kind = LutKind::mlut;
    // Attribute name (after the attribute struct's "rdf:") and text.
    std::vector<std::pair<std::string, std::string>> attributes;
    // Plain LUT images, written as clutList[1], [2], ...
    std::vector<std::vector<std::uint8_t>> payloads;
    // Used in place of the enciphered payloads when not empty: the items' texts as they stand.
    std::vector<std::string> payload_texts;
    // One chain over all payloads, as the reader expects; false: each from the zero vector.
    bool chained = true;
    // Items with an xml:lang qualifier, which makes Exiv2 name each item; false: a plain array.
    bool qualified = true;
    std::vector<std::uint8_t> key = lut_test_key();
};

// The XMP packet of the file, encoded by Exiv2 under the program's Exiv2 lock.
std::string lut_packet(const LutFile& file);
void write_lut_file(const std::string& path, const LutFile& file);

// Deterministic bytes.
std::vector<std::uint8_t> pseudo_random_bytes(std::size_t count, std::uint32_t seed);

// A tiled square identity LUT image of level L (L^2 points per axis, L^3 pixels wide) as a
// 16-bit PNG.
std::vector<std::uint8_t> identity_lut_png(int level);

} // namespace velgrane::test
