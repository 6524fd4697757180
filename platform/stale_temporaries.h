#pragma once

#include <string>

namespace velgrane::platform {

// The name of a temporary file written beside path: path + ".tmp-" + the writer's process id +
// "-" + six characters that mkstemp fills in.
std::string temporary_pattern(const std::string& path);

// Removes the temporaries of that pattern in the folder (not below it) that a write cut short
// left behind: their writer is no longer running and they have not changed for a minute. A
// temporary of a write still in progress is never touched. Failures are ignored.
void remove_stale_temporaries(const std::string& folder);

// The same, only at this process's first call for the folder: for caches, whose folders are
// reached again and again.
void remove_stale_temporaries_once(const std::string& folder);

} // namespace velgrane::platform
