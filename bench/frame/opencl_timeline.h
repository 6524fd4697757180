#pragma once

// The device's own timeline of what the program enqueues: the benchmark program defines the
// loader's entry points itself, makes every command queue a profiling one, keeps an event of
// each launch and copy while recording, and counts the calls that block the host.

#include <cstdint>
#include <string>
#include <vector>

namespace velgrane::bench::timeline {

// Launches and copies carry the tag set last (a pass's index, or one of the negative tags).
void set_tag(int tag);

struct Command {
    std::string name;  // the kernel's function name, or the copy's kind
    int tag = 0;
    std::uint64_t work_items = 0;  // global size of a launch, texels of a copy
    // A launch's shape; a local size of 0 where the launch left it to the runtime.
    unsigned dimensions = 0;
    std::uint64_t global[3] = {1, 1, 1};
    std::uint64_t local[3] = {0, 0, 0};
    // Device clock, nanoseconds.
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

void start_recording();
// Waits for the recorded commands, reads their times and releases their events.
std::vector<Command> stop_recording();

// Calls that made the host wait for the device: clFinish, clWaitForEvents and blocking reads.
std::uint64_t blocking_calls();

} // namespace velgrane::bench::timeline
