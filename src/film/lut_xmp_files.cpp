/*
 * Supplies the steps from bytes on disk to LUT attributes and payloads, and back to cache files.
 * On the way in, a file is read whole, its XMP packet is split into properties, and payload text
 * goes through base64 and then the cipher. On the way out, attributes become JSON and payloads are
 * enciphered, and both can go through the same temporary-and-rename write. Two things are shared
 * across threads, each behind its own mutex: the read observer and the Exiv2 parser.
 */
#include "src/film/lut_xmp_files.h"

#include "gpu/core/base64.h"
#include "gpu/core/string_hash.h"
#include "platform/blowfish.h"
#include "platform/stale_temporaries.h"

#include <exiv2/exiv2.hpp>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace velgrane::lut_xmp {
namespace {

constexpr std::size_t block_size = 8;

std::mutex& observer_mutex()
{
    static std::mutex mutex;
    return mutex;
}

ReadObserver& observer()
{
    static ReadObserver instance;
    return instance;
}

void notify(const std::string& path)
{
    // The observer is copied under the lock and called after it is released, so an observer may
    // itself call set_read_observer without deadlocking on this mutex.
    ReadObserver copy;
    {
        std::lock_guard lock(observer_mutex());
        copy = observer();
    }
    if (copy) {
        copy(path);
    }
}

} // namespace

void set_read_observer(ReadObserver replacement)
{
    std::lock_guard lock(observer_mutex());
    observer() = std::move(replacement);
}

std::optional<std::string> read_file(const std::string& path)
{
    // Told before the open, so the observer also hears of paths that turn out to be missing.
    notify(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

bool decode_packet(const std::string& packet, std::vector<std::pair<std::string, XmpValue>>& properties)
{
    properties.clear();
    // Exiv2's XMP parser and log level are process-wide state. The lock has to cover the decode
    // and the terminate together, or one thread could shut the parser down while another is
    // decoding.
    std::lock_guard lock(exiv2_mutex());
    // Failures are returned as values; Exiv2's own messages on standard error would only repeat
    // them.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpData data;
    int result = 0;
    try {
        result = Exiv2::XmpParser::decode(data, packet);
    } catch (...) {
        // The parser is shut down on this path too, so a throwing decode leaves no registered
        // prefixes to the next packet.
        Exiv2::XmpParser::terminate();
        throw;
    }
    // Started anew by every decode, so each packet's keys carry the prefixes it declares.
    Exiv2::XmpParser::terminate();
    if (result != 0) {
        return false;
    }
    for (const Exiv2::Xmpdatum& datum : data) {
        properties.emplace_back(datum.key(), XmpValue(std::unique_ptr<Exiv2::Value>(datum.getValue().release())));
    }
    return true;
}

std::string cache_base(const std::string& cache_folder, const std::string& prefix, const std::string& path)
{
    std::string base = cache_folder;
    // Folders "/a" and "/a/" give the same base, so both spellings find the same cache files. An
    // empty folder becomes "/".
    if (base.empty() || base.back() != '/') {
        base += '/';
    }
    return base + prefix + std::to_string(hash::fnv1a(path));
}

std::vector<std::uint8_t> cipher_key(const std::vector<std::uint8_t>& key)
{
    return key.empty() ? std::vector<std::uint8_t>(block_size, 0) : key;
}

PayloadState decipher_payload(Blowfish& cipher, const std::string& base64_text, std::vector<std::uint8_t>& payload)
{
    payload.clear();
    std::vector<std::uint8_t> bytes;
    base64::decode(std::vector<std::uint8_t>(base64_text.begin(), base64_text.end()), bytes);
    // The size is checked before the cipher runs: 12 decoded bytes leave a remainder of 4 and are
    // malformed, while 16 bytes are two blocks and go on.
    if (bytes.empty() || bytes.size() % block_size != 0) {
        return PayloadState::malformed;
    }
    // decrypt returns an Error that tests true on failure, hence undecipherable as the first
    // branch.
    return cipher.decrypt(bytes, payload) ? PayloadState::undecipherable : PayloadState::deciphered;
}

std::optional<std::vector<std::uint8_t>> read_cached_payload(const std::string& path,
                                                             const std::vector<std::uint8_t>& key)
{
    const std::optional<std::string> bytes = read_file(path);
    // A file cut off in mid-block is rejected here without building a cipher. One cut at a block
    // boundary gets past this test and is left to decrypt.
    if (!bytes || bytes->empty() || bytes->size() % block_size != 0) {
        return std::nullopt;
    }
    Blowfish cipher(cipher_key(key));
    std::vector<std::uint8_t> payload;
    if (cipher.decrypt(std::vector<std::uint8_t>(bytes->begin(), bytes->end()), payload)) {
        return std::nullopt;
    }
    return payload;
}

void write_cached_payload(const std::string& path, const std::vector<std::uint8_t>& key,
                          const std::vector<std::uint8_t>& payload)
{
    // A new cipher for each file lets read_cached_payload decipher any one of them alone, unlike
    // the payloads of a LUT file, which share one chain.
    Blowfish cipher(cipher_key(key));
    std::vector<std::uint8_t> enciphered;
    if (const Error error = cipher.encrypt(payload, enciphered)) {
        throw std::runtime_error(error.message());
    }
    write_file_atomically(path, std::string(enciphered.begin(), enciphered.end()));
}

nlohmann::json meta_array(const XmpAttributes& attributes)
{
    nlohmann::json meta = nlohmann::json::array();
    for (const auto& [key, value] : attributes) {
        // type_id is recorded but attributes_from_meta does not read it, so an attribute that came
        // through the cache is text whatever its type was.
        meta.push_back({{"key", key}, {"type_id", value.type_id()}, {"value", value.to_string()}});
    }
    return meta;
}

XmpAttributes attributes_from_meta(const nlohmann::json& meta)
{
    XmpAttributes attributes;
    for (const nlohmann::json& entry : meta) {
        // at() and get() throw on a missing or wrongly typed field, so a damaged entry ends the
        // whole read instead of being dropped.
        std::string key = entry.at("key").get<std::string>();
        const std::string text = entry.at("value").get<std::string>();
        attributes.insert_or_assign(std::move(key), XmpValue::text(text));
    }
    return attributes;
}

bool write_file_atomically(const std::string& path, const std::string& bytes)
{
    // A name that a later start recognises as this program's, should the write be cut short.
    std::string temporary = platform::temporary_pattern(path);
    // mkostemp replaces the pattern in place, so temporary holds the real file name from here on.
    // Having it in the target's folder keeps the rename on one file system.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from the count so far; an
    // interrupted call is simply repeated.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // Closed before the size is tested, so the descriptor is released on failure too. close can
    // also report a delayed write error, which must stop the rename from replacing a good file.
    const bool closed = ::close(fd) == 0;
    if (written != bytes.size() || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace velgrane::lut_xmp
