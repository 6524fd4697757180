#pragma once

#include "gpu/core/error.h"

#include <string>

namespace velgrane::benchmark {

// Replaces the file at path with text in one step: the text goes to a new file beside it, which
// is then renamed over the path, so the file is either the old one or the complete new one.
// The new file's mode follows the process's umask. 400 for any failure, the path untouched.
Error replace_file(const std::string& path, const std::string& text);

} // namespace velgrane::benchmark
