/*
 * Finds the user's cache root from the environment or the password database, and keeps the
 * program-cache folder as a mutex-guarded setting that starts out below that root.
 */
#include "gpu/program_cache_dir.h"

#include "platform/text/text.h"

#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velgrane::opencl {

namespace {

std::string home_folder()
{
    // An unset or relative HOME falls through to the password entry of the effective user.
    if (std::string home = platform::get_env("HOME"); home.starts_with('/')) {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found
        && found->pw_dir && found->pw_dir[0] == '/') {
        // The entry's strings live in the local buffer, so the path is copied into the returned
        // string.
        return found->pw_dir;
    }
    return {};
}

struct Setting {
    std::mutex mutex;
    std::string folder = [] {
        const std::string root = get_user_cache_root();
        return root.empty() ? root : root + "/opencl_cache";
    }();
};

Setting& setting()
{
    // Built on the first get or set, so later changes to the environment do not move the default
    // folder.
    static Setting instance;
    return instance;
}

} // namespace

std::string get_user_cache_root()
{
    if (std::string base = platform::get_env("XDG_CACHE_HOME"); base.starts_with('/')) {
        return base + "/velgrane";
    }
    const std::string home = home_folder();
    return home.empty() ? home : home + "/.cache/velgrane";
}

std::string get_cache_dir()
{
    auto& s = setting();
    std::lock_guard lock(s.mutex);
    return s.folder;
}

void set_cache_dir(std::string folder)
{
    auto& s = setting();
    std::lock_guard lock(s.mutex);
    s.folder = std::move(folder);
}

bool is_private_folder(const std::string& folder)
{
    // Mode 0755 passes, while 0775 fails on the group's write bit.
    struct stat info {};
    return !folder.empty() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace velgrane::opencl
