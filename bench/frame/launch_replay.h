#pragma once

// The launches of a recorded frame replayed back to back on the same queue, each with the shape
// it had and items that do nothing: once through the program's own launch path, and once
// straight through the runtime (with and without a flush after each launch, with and without
// the timeline's events), and straight through the runtime with items kept busy so each launch
// lasts about as long as the frame's. What the device idles between them is the runtime's cost
// per launch of those shapes, whatever the passes bind or make. The busy items are also replayed
// on an out-of-order queue (a chain of events, as the frame needs, and no dependencies at all,
// the most such a queue could give) and on two in-order queues (the launches dealt alternately
// with no dependencies, and a branch of the frame on the second queue, forked and joined by
// events): if commands that may run side by side leave the device as idle per launch, the idle
// is the runtime's cost per command and only fewer launches remove it.

#include "bench/frame/opencl_timeline.h"

#include <string>
#include <utility>
#include <vector>

namespace velgrane::bench {

struct ReplayFigures {
    std::string form;
    double idle_per_launch_ms = 0;  // device idle between launches (0 when not recorded)
    double wall_per_launch_ms = 0;  // host time from the first enqueue to the end, a launch
    double device_per_launch_ms = 0;  // the launches' own device time (0 when not recorded)
    bool recorded = true;
};

// A run of a frame's launches that depends only on what precedes the launches of its pass, and
// that its pass's last launch joins: the launches of pass `tag` from the first named `first_kernel`
// up to, not including, the pass's last launch.
struct Branch {
    int tag = 0;
    std::string first_kernel;
};

// Medians over `repeats` replays of every launch in `frame` (copies left out), per form; the
// branch form is left out when `branch` is not found in the frame.
std::vector<ReplayFigures> replay_launches(
    const void* command_queue, const std::vector<timeline::Command>& frame, int repeats, const Branch& branch);

// Which launches of `launches` run on the second queue in the branch form: [begin, end), with
// `end` the joining launch; {0, 0} when the branch is not there.
std::pair<std::size_t, std::size_t> branch_range(const std::vector<timeline::Command>& launches, const Branch& branch);

// Device idle between the commands of an in-order queue, from the first command's end to the
// last command's start.
double idle_ms(const std::vector<timeline::Command>& commands);

} // namespace velgrane::bench
