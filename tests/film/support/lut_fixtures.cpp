/*
 * Builds XMP packets holding LUT attributes and enciphered LUT images, and small inputs to fill
 * them with. lut_packet gets the payload texts from enciphered_texts, lays them out as Exiv2
 * properties while holding the process-wide Exiv2 lock, and returns the encoded packet, which
 * write_lut_file puts on disk. The keys, bytes and images come from fixed formulas, so a fixture
 * is the same in any run. Failures are thrown as std::runtime_error.
 */
#include "tests/film/support/lut_fixtures.h"

#include "gpu/core/base64.h"
#include "platform/blowfish.h"
#include "src/film/xmp_value.h"

#include <exiv2/exiv2.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace velgrane::test {
namespace {

constexpr const char* namespace_uri = "http://ns.velgrane.invalid/lut/1.0/";

std::string base64_of(const std::vector<std::uint8_t>& bytes)
{
    return base64::encode(std::string(bytes.begin(), bytes.end()), 76);
}

std::vector<std::string> enciphered_texts(const LutFile& file)
{
    // Given texts replace the whole cipher step, so payloads, key and chained then have no effect.
    if (!file.payload_texts.empty()) {
        return file.payload_texts;
    }
    std::vector<std::string> texts;
    // Declared outside the loop so that its state runs on from one payload to the next; single
    // starts afresh from the key on each pass.
    Blowfish chain(file.key);
    for (const auto& payload : file.payloads) {
        Blowfish single(file.key);
        std::vector<std::uint8_t> cipher;
        if ((file.chained ? chain : single).encrypt(payload, cipher)) {
            throw std::runtime_error("fixture payload could not be enciphered");
        }
        texts.push_back(base64_of(cipher));
    }
    return texts;
}

} // namespace

std::vector<std::uint8_t> lut_test_key()
{
    std::vector<std::uint8_t> key(32);
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Byte 1 is 0x11 + 1 = 0x12 and byte 15 is 0 + 15 = 0x0F. Byte 29 comes to 267, which the
        // cast wraps to 11.
        key[i] = static_cast<std::uint8_t>(0x11 * (i % 15) + i);
    }
    return key;
}

std::vector<std::uint8_t> wrong_lut_test_key()
{
    std::vector<std::uint8_t> key = lut_test_key();
    // One flipped bit, 0x5A to 0x1A, gives a key of the same length that differs in a single byte.
    key[5] ^= 0x40;
    return key;
}

std::string lut_packet(const LutFile& file)
{
    const std::vector<std::string> texts = enciphered_texts(file);
    const std::string attributes =
        file.kind == LutKind::mlut ? "Xmp.Velgrane.mlutAttributes.undo" : "Xmp.Velgrane.clutAttributes.undo";
    const std::string list = "Xmp.Velgrane.mlutClutList.undo";

    std::lock_guard lock(exiv2_mutex());
    // An XmpKey can't be made for an unregistered prefix, so this comes before the first add.
    Exiv2::XmpProperties::registerNs(namespace_uri, "Velgrane");
    Exiv2::XmpData data;
    // XmpData stores its own copy of the value, so the address of a parameter is enough.
    const auto add = [&data](const std::string& key, Exiv2::XmpTextValue value) { data.add(Exiv2::XmpKey(key), &value); };
    const auto array = [] {
        Exiv2::XmpTextValue value;
        value.setXmpArrayType(Exiv2::XmpValue::xaSeq);
        return value;
    };
    const auto structure = [] {
        Exiv2::XmpTextValue value;
        value.setXmpStruct();
        return value;
    };
    if (!file.attributes.empty()) {
        // Parents go in before their children: the array, its first item as a struct, then the
        // struct's fields.
        add(attributes, array());
        add(attributes + "[1]", structure());
        for (const auto& [name, text] : file.attributes) {
            add(attributes + "[1]/rdf:" + name, Exiv2::XmpTextValue(text));
        }
    }
    if (!texts.empty()) {
        add(list, array());
        add(list + "[1]", structure());
        const std::string items = list + "[1]/rdf:clutList";
        if (file.qualified) {
            add(items, array());
            for (std::size_t i = 0; i < texts.size(); ++i) {
                // XMP array items count from 1, so texts[0] becomes item [1].
                const std::string item = items + "[" + std::to_string(i + 1) + "]";
                add(item, Exiv2::XmpTextValue(texts[i]));
                add(item + "/?xml:lang", Exiv2::XmpTextValue("x-default"));
            }
        } else {
            Exiv2::XmpArrayValue value(Exiv2::xmpSeq);
            for (const std::string& text : texts) {
                // For an XmpArrayValue, read appends an item rather than replacing the value.
                value.read(text);
            }
            data.add(Exiv2::XmpKey(items), &value);
        }
    }
    std::string packet;
    const int result = Exiv2::XmpParser::encode(packet, data);
    // Runs before the result is checked, so a failed encode shuts the toolkit down too.
    Exiv2::XmpParser::terminate();
    if (result != 0) {
        throw std::runtime_error("fixture packet could not be encoded");
    }
    return packet;
}

void write_lut_file(const std::string& path, const LutFile& file)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << lut_packet(file);
    // Stream errors stick, so this one check also catches a file that didn't open.
    if (!out) {
        throw std::runtime_error("fixture " + path + " could not be written");
    }
}

std::vector<std::uint8_t> pseudo_random_bytes(std::size_t count, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(count);
    std::uint32_t state = seed * 2654435761u + 7u;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of a generator modulo 2^32 repeat after short
        // periods.
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

std::vector<std::uint8_t> identity_lut_png(int level)
{
    const int points = level * level;
    // side squared equals points cubed, one pixel per lattice point: level 8 gives 64 points and
    // 512 x 512 pixels.
    const int side = points * level;
    cv::Mat image(side, side, CV_16UC4);
    const auto value = [points](int index) {
        // Spreads the indices over the full 16-bit range: 4 points give 0, 21845, 43690 and 65535.
        // It needs at least two points, so level must be 2 or more.
        return static_cast<std::uint16_t>(std::lround(65535.0 * index / (points - 1)));
    };
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int red = x % points;
            const int green = y % points;
            // Tiles of constant blue run left to right, then down. At level 2, pixel (5, 6) has
            // red 1, green 2 and blue 1 + 2 * 1 = 3.
            const int blue = x / points + level * (y / points);
            // OpenCV's channel order is blue, green, red, alpha.
            image.at<cv::Vec4w>(y, x) = cv::Vec4w(value(blue), value(green), value(red), 65535);
        }
    }
    std::vector<std::uint8_t> png;
    if (!cv::imencode(".png", image, png)) {
        throw std::runtime_error("identity LUT image could not be encoded");
    }
    return png;
}

} // namespace velgrane::test
