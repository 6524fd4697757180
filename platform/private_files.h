#pragma once

#include "gpu/core/error.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velgrane::platform {

// Creates the folder and each missing parent with mode 0700; folders that exist keep theirs.
// Failure is 400 with the system's text.
Error make_private_directories(const std::string& path);

// Replaces the file's content in one step: the bytes go to a new 0600 file beside it, which is
// then renamed over it, so a reader sees the old or the new content and a crash loses neither.
// Failure is 400 with the system's text; the old file is then unchanged.
Error replace_file(const std::string& path, std::span<const std::uint8_t> bytes);

// The whole file; no value when it does not exist. Other failures are 400 with the system's text.
Expected<std::optional<std::vector<std::uint8_t>>> read_file(const std::string& path);

} // namespace velgrane::platform

namespace velgrane::platform {

// Creates the file with these bytes (0600) only when it does not exist yet; several processes
// racing for it agree on one content. True when this call created it.
Expected<bool> create_file_once(const std::string& path, std::span<const std::uint8_t> bytes);

// Fills the buffer from the kernel's random source; a failure is reported, never papered over.
Error random_bytes(std::span<std::uint8_t> out);

} // namespace velgrane::platform
