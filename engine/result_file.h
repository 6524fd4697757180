#pragma once

#include "gpu/core/error.h"

#include <string>

namespace velgrane::benchmark {

// Replaces the file at path with text in one step: the text goes to a new file beside it, which
// is then renamed over the path, so the file is either the old one or the complete new one.
// The new file's mode follows the process's umask. A symbolic link is followed and the file it
// leads to is replaced in its own folder; an existing file that is not a regular one (a device,
// a FIFO) is written in place, and a name of one of the process's descriptors (/dev/stdout,
// /dev/fd/N) through that descriptor. 400 with the system's reason for any failure, a regular file
// then untouched.
Error replace_file(const std::string& path, const std::string& text);

} // namespace velgrane::benchmark
