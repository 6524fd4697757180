#pragma once

// What the film (mlut) and camera (clut) LUT readers share: the XMP decode, the reading of
// source and cache files, the cache's file names and metadata, and its atomic writes.

#include "gpu/core/error.h"
#include "src/film/xmp_value.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velgrane {

class Blowfish;

// Attributes of a LUT file: full Exiv2 key to value, in key order.
using XmpAttributes = std::map<std::string, XmpValue>;

namespace lut_xmp {

// Told the path of every file the LUT readers open for reading (a LUT file, a cache file).
using ReadObserver = std::function<void(const std::string& path)>;
// Replaces the observer; an empty function removes it.
void set_read_observer(ReadObserver observer);

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::string& path);

// Decodes an XMP packet into its properties in Exiv2's order, and shuts the parser down again;
// false when Exiv2 reports the packet cannot be decoded. Exiv2's errors are thrown.
bool decode_packet(const std::string& packet, std::vector<std::pair<std::string, XmpValue>>& properties);

// folder, "/" unless it already ends with one, prefix, and the decimal FNV-1a 64 of the path.
std::string cache_base(const std::string& cache_folder, const std::string& prefix, const std::string& path);

// The key the cipher is built on: eight zero bytes in place of an empty key.
std::vector<std::uint8_t> cipher_key(const std::vector<std::uint8_t>& key);

// Result of deciphering a payload of a LUT file.
enum class PayloadState {
    deciphered,
    // Whole cipher blocks that the key does not decipher (a wrong key): the payload is left
    // empty, so its image decode fails.
    undecipherable,
    // Empty, or not a whole number of cipher blocks: the file is malformed.
    malformed,
};
// Deciphers a payload's base64 text with the file's one cipher object, whose chain carries over
// to the next payload.
PayloadState decipher_payload(Blowfish& cipher, const std::string& base64_text, std::vector<std::uint8_t>& payload);

// The deciphered payload of one cache file: nothing when the file is missing or its bytes are
// not a payload the key deciphers (short, truncated, badly padded).
std::optional<std::vector<std::uint8_t>> read_cached_payload(const std::string& path,
                                                             const std::vector<std::uint8_t>& key);
// Enciphers the payload anew (its own chain from the zero vector) and writes it; a file that
// cannot be written is skipped. A cipher failure is thrown.
void write_cached_payload(const std::string& path, const std::vector<std::uint8_t>& key,
                          const std::vector<std::uint8_t>& payload);

// The metadata's "meta" array: one {"key", "type_id", "value"} object per attribute.
nlohmann::json meta_array(const XmpAttributes& attributes);
// Attributes back from a "meta" array, each as plain XMP text; JSON errors are thrown.
XmpAttributes attributes_from_meta(const nlohmann::json& meta);

// Writes the bytes through a temporary file in the same folder renamed over the path; false
// (and nothing left behind) when any step fails. A write cut short leaves a temporary that the
// readers' first load from that cache folder in a later process removes.
bool write_file_atomically(const std::string& path, const std::string& bytes);

} // namespace lut_xmp

} // namespace velgrane
