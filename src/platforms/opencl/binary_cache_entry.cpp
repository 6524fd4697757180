/*
 * Stores program binaries on disk so that a cut or altered one is detected before use. Writing
 * puts the binary in place first and its check file second; reading recomputes the check text from
 * the binary and compares it with the stored one. An entry that fails the comparison is deleted as
 * a pair, so the caller sees a plain miss and can write it anew. Callers must serialise readers
 * and writers of an entry, because the two files are replaced in separate steps.
 */
#include "src/platforms/opencl/binary_cache_entry.h"

#include "gpu/core/string_hash.h"
#include "platform/stale_temporaries.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace velgrane::opencl {

namespace {

// Reads a regular file whole, without following a link or blocking on a special file.
std::optional<std::vector<unsigned char>> read_regular_file(const std::string& path, std::size_t limit)
{
    // O_NONBLOCK matters for a FIFO, whose open would otherwise wait for a writer; the fstat below
    // then rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::vector<unsigned char>> bytes;
    // Checking the open descriptor rather than the path guarantees that the file tested is the
    // file read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= limit) {
        // An empty file thus yields an empty vector, which differs from nullopt, the sign of
        // failure.
        bytes.emplace();
        unsigned char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // The size is tested again while reading because the file may grow after fstat.
            if (n < 0 || bytes->size() + static_cast<std::size_t>(n) > limit) {
                bytes.reset();
                break;
            }
            if (n == 0) {
                break;
            }
            bytes->insert(bytes->end(), buffer, buffer + n);
        }
    }
    ::close(fd);
    return bytes;
}

// Writes to a temporary file and renames it over the path, so a reader opening the path finds
// either the old content or the new, not a partial file.
bool write_atomically(const std::string& path, const unsigned char* data, std::size_t length)
{
    // A name that a later start recognises as this program's, should the write be cut short.
    std::string temporary = platform::temporary_pattern(path);
    // mkostemp replaces the pattern's placeholder characters in place, so temporary holds the real
    // file name from here on.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(fd, data + written, length - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // close() stands first so that it runs even after a short write; its own failure also counts,
    // as some file systems report write errors only then.
    const bool complete = ::close(fd) == 0 && written == length;
    if (!complete || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// lstat does not follow links, so a dangling link counts as present and read_cache_entry() goes on
// to remove it.
bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

std::string check_file_of(const std::string& path) { return path + ".check"; }

std::string check_text(const std::vector<unsigned char>& binary)
{
    const std::string_view bytes(reinterpret_cast<const char*>(binary.data()), binary.size());
    char text[64];
    // The longest text is 20 digits, a space, 16 hex digits and a newline, 38 characters, which
    // fits both this buffer and the 64-byte limit used when reading it back.
    std::snprintf(text, sizeof(text), "%zu %016" PRIx64 "\n", binary.size(), hash::fnv1a(bytes));
    return text;
}

std::optional<std::vector<unsigned char>> read_cache_entry(const std::string& path)
{
    if (!exists(path)) {
        // A check file left without its binary says nothing.
        ::unlink(check_file_of(path).c_str());
        return std::nullopt;
    }
    auto binary = read_regular_file(path, std::numeric_limits<std::size_t>::max());
    const auto check = read_regular_file(check_file_of(path), 64);
    if (binary && check
        && std::string(check->begin(), check->end()) == check_text(*binary)) {
        return binary;
    }
    remove_cache_entry(path);
    return std::nullopt;
}

bool write_cache_entry(const std::string& path, const std::vector<unsigned char>& binary)
{
    // A reader that finds the new binary before its check file removes it: builds that write
    // entries run one at a time (ProcessBuildLock), and so do the readers.
    if (!write_atomically(path, binary.data(), binary.size())) {
        return false;
    }
    const std::string check = check_text(binary);
    if (!write_atomically(check_file_of(path), reinterpret_cast<const unsigned char*>(check.data()), check.size())) {
        // The new binary now stands beside an old or absent check file, so both go.
        remove_cache_entry(path);
        return false;
    }
    return true;
}

void remove_cache_entry(const std::string& path)
{
    std::error_code ignored;
    // The error_code overload reports failures without throwing filesystem_error, and remove_all
    // also clears a directory standing at the name.
    std::filesystem::remove_all(path, ignored);
    std::filesystem::remove_all(check_file_of(path), ignored);
}

} // namespace velgrane::opencl
