/*
 * Works out names and folders of the current user from environment variables and the account
 * database. The XDG folder lookups share one path: the specific variable, then a subfolder of the
 * home folder, which itself falls back from HOME to the account entry. An empty string stands for
 * nothing found.
 */
#include "platform/identity.h"

#include "platform/text/text.h"

#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace velgrane::platform::winos {
namespace {

struct Account {
    std::string name;
    std::string gecos;
    std::string home;
};

std::optional<Account> account()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return std::nullopt;
    }
    // The entry's strings point into buffer, so they are copied before it goes out of scope; null
    // fields become empty.
    return Account{entry.pw_name ? entry.pw_name : "", entry.pw_gecos ? entry.pw_gecos : "",
                   entry.pw_dir ? entry.pw_dir : ""};
}

std::string home_folder()
{
    std::string home = get_env("HOME");
    // A relative value is passed over, since it would depend on the working directory.
    if (home.starts_with('/')) {
        return home;
    }
    const auto entry = account();
    return entry && entry->home.starts_with('/') ? entry->home : std::string();
}

std::string xdg_folder(const char* variable, const char* below_home)
{
    if (std::string value = get_env(variable); value.starts_with('/')) {
        return value;
    }
    const std::string home = home_folder();
    return home.empty() ? std::string() : home + below_home;
}

} // namespace

std::string get_login_name()
{
    for (const char* variable : {"USERNAME", "USER"}) {
        if (std::string value = get_env(variable); !value.empty()) {
            return value;
        }
    }
    const auto entry = account();
    return entry ? entry->name : std::string();
}

std::string get_display_name()
{
    if (const auto entry = account()) {
        // Without a comma, find gives npos and substr takes the whole field.
        if (std::string full = entry->gecos.substr(0, entry->gecos.find(',')); !full.empty()) {
            return full;
        }
    }
    return get_login_name();
}

std::string get_user_root_folder()
{
    // Unlike the XDG variables, this one is taken as it stands, even when relative.
    if (std::string local = get_env("VELGRANE_USER_LOCAL"); !local.empty()) {
        return local;
    }
    return xdg_folder("XDG_DATA_HOME", "/.local/share");
}

std::string get_user_config_folder() { return xdg_folder("XDG_CONFIG_HOME", "/.config"); }

} // namespace velgrane::platform::winos
