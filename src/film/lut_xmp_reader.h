#pragma once

// The load and parse steps the film (mlut) and camera (clut) readers share. Each kind keeps its
// own cache reader, its payload names and where a deciphered payload goes.

#include "gpu/core/error.h"
#include "platform/stale_temporaries.h"
#include "src/film/lut_xmp_files.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velgrane::lut_xmp {

// A cache hit unless forced or without a cache folder, else the packet read from disk and
// parsed. 602 when the file cannot be opened, and 602 with its text for anything thrown (a bad
// metadata file among them). `kind` is "mlut" or "clut" in the messages. The first load from a
// cache folder in a process removes the temporaries that killed writes left there.
template <class Record, class ReadCache, class Parse>
Expected<Record> load_file(const char* kind, const std::string& path, const std::string& cache_folder, bool force,
                           ReadCache&& read_cache, Parse&& parse)
{
    try {
        if (!cache_folder.empty()) {
            // What writes of an earlier run cut short left there.
            platform::remove_stale_temporaries_once(cache_folder);
        }
        if (!force && !cache_folder.empty()) {
            if (std::optional<Record> cached = read_cache()) {
                return std::move(*cached);
            }
        }
        const std::optional<std::string> packet = read_file(path);
        if (!packet) {
            return unexpected_error(602, plain_error_string("%s xmp file %s could not be opened or found", kind,
                                                            path.c_str()));
        }
        return parse(*packet);
    } catch (const std::exception& e) {
        return unexpected_error(602, e.what());
    } catch (...) {
        return unexpected_error(602, "unknown");
    }
}

// Where the properties of a packet go.
struct PacketSink {
    std::function<bool(const std::string& name)> is_payload;
    std::function<void(std::string name, XmpValue value)> attribute;
    std::function<void(std::vector<std::uint8_t> payload)> payload;
    // Writes the record's cache; thrown errors become 604.
    std::function<void()> write_cache;
};

// Hands every property to the sink, payloads deciphered as one chain when there is a key (else
// they stay attributes), then writes the cache when there is a folder and every payload
// deciphered. 604 when the packet is not XMP or a payload is not whole cipher blocks (nothing is
// cached then), 602 with its text for an Exiv2 error.
Expected<void> read_packet(const char* kind, const std::string& packet, const std::vector<std::uint8_t>& key,
                           const std::string& path, const std::string& cache_folder, const PacketSink& sink);

} // namespace velgrane::lut_xmp
