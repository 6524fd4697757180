#pragma once

#include "gpu/core/error.h"

#include <string>
#include <string_view>

namespace velgrane::platform {

// Per-user protection of secrets kept in files of the user container (the service's access
// token, the client identity): AES-256-GCM under a random key that only this user can read
// (0600 in the user's configuration folder, "velgrane/protection.key"). The purpose (the
// preference key) is authenticated with the value, so a protected value moved to another key no
// longer opens. Only the same user on the same machine reads a value back.
Expected<std::string> protect_secret(std::string_view plain, std::string_view purpose);
// 604 for a text that was not protected, was altered, belongs to another purpose or another key.
Expected<std::string> unprotect_secret(std::string_view text, std::string_view purpose);
// Whether the text has the form protect_secret writes.
bool is_protected_secret(std::string_view text);

} // namespace velgrane::platform
