#pragma once

#include <string>

// The operating system's side of the user container: who the user is and where containers live.
namespace velgrane::platform::winos {

// USERNAME, else USER, else the account's name; empty when none is known.
std::string get_login_name();

// The first field of the account's GECOS entry, else the login name; may be empty.
std::string get_display_name();

// VELGRANE_USER_LOCAL when set and not empty, else XDG_DATA_HOME when absolute, else the home
// folder's ".local/share"; empty when there is no home folder at all.
std::string get_user_root_folder();

// The per-user configuration folder: XDG_CONFIG_HOME when absolute, else the home folder's
// ".config"; empty when there is no home folder at all.
std::string get_user_config_folder();

} // namespace velgrane::platform::winos
