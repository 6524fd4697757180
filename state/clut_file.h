#pragma once

#include <concepts>
#include <cstdint>
#include <string>

namespace velgrane::states {

// A film, print or camera profile record: anything with a string id and a LUT path relative to
// the user's container folder.
template <typename Record>
concept ProfileRecord = requires(const Record& record) {
    { record.id } -> std::convertible_to<std::string>;
    { record.local_path } -> std::convertible_to<std::string>;
};

// Reference to one LUT file of the user's profile folders.
struct CLutFile {
    static constexpr std::uint64_t unresolved_hash = 18446744073709551615ull;

    std::string id;
    bool is_exist = false;
    bool normalize = true;
    std::uint64_t id_hash = unresolved_hash;
    std::string local_path;
    std::string cache_dir_path;
    std::string storage_dir_path;

    CLutFile() = default;
    // A copy keeps the source's hash as it is, unresolved marker included.
    CLutFile(const CLutFile&) = default;
    // Assignment rehashes the new id, so an assigned reference always carries the hash of its id.
    CLutFile& operator=(const CLutFile& other);

    std::string get_id() const { return id; }
    // The two folders are joined as they are: stored local paths begin with their separator.
    std::string get_path() const { return storage_dir_path + local_path; }
    std::string get_cache_dir_path() const { return cache_dir_path; }
    void set_cache_dir_path(const std::string& path) { cache_dir_path = path; }
    void set_storage_dir_path(const std::string& path) { storage_dir_path = path; }

    void set(const std::string& new_id, const std::string& new_local_path);

    template <ProfileRecord Record>
    void set_profile(const Record& record)
    {
        set(std::string(record.id), std::string(record.local_path));
    }
};

} // namespace velgrane::states
