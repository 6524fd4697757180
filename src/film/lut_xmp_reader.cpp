/*
 * Walks the properties of one XMP packet and routes each to the caller's sink, as an attribute or
 * as a deciphered payload, and has the cache written at the end. The order of the properties
 * matters, because one cipher runs through all the payloads. Failures come back as error values,
 * and the sink may already have received earlier properties by then, so the caller has to discard
 * its record.
 */
#include "src/film/lut_xmp_reader.h"

#include "platform/blowfish.h"

namespace velgrane::lut_xmp {

Expected<void> read_packet(const char* kind, const std::string& packet, const std::vector<std::uint8_t>& key,
                           const std::string& path, const std::string& cache_folder, const PacketSink& sink)
{
    bool cacheable = true;
    try {
        std::vector<std::pair<std::string, XmpValue>> properties;
        if (!decode_packet(packet, properties)) {
            return unexpected_error(604, plain_error_string("%s xmp file %s could not be parsed", kind, path.c_str()));
        }
        // One cipher object for the file: its payloads are one chain in the order read.
        std::optional<Blowfish> cipher;
        if (!key.empty()) {
            cipher.emplace(key);
        }
        for (auto& [name, value] : properties) {
            // Without a key the test stops at the missing cipher, so payload properties reach the
            // sink as their base64 text.
            if (!cipher || !sink.is_payload(name)) {
                sink.attribute(name, std::move(value));
                continue;
            }
            std::vector<std::uint8_t> payload;
            switch (decipher_payload(*cipher, value.to_string(), payload)) {
            case PayloadState::malformed:
                return unexpected_error(604, plain_error_string("%s xmp file %s could not be parsed: %s is not whole "
                                                                "cipher blocks",
                                                                kind, path.c_str(), name.c_str()));
            // The empty payload is still handed on, which keeps later payloads at their own index,
            // but it must not be stored as if it were the real content.
            case PayloadState::undecipherable: cacheable = false; break;
            case PayloadState::deciphered: break;
            }
            sink.payload(std::move(payload));
        }
    } catch (const std::exception& e) {
        return unexpected_error(602, e.what());
    }
    if (!cache_folder.empty() && cacheable) {
        // A separate try, so that a failure while caching is reported as 604 and not as the 602
        // used for decoding.
        try {
            sink.write_cache();
        } catch (const std::exception& e) {
            return unexpected_error(604, plain_error_string("%s xmp file %s could not be writen to cache: %s", kind,
                                                            path.c_str(), e.what()));
        }
    }
    return {};
}

} // namespace velgrane::lut_xmp
