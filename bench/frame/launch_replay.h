#pragma once

// The launches of a recorded frame replayed back to back on the same queue, each with the shape
// it had and items that do nothing: once through the program's own launch path, and once
// straight through the runtime (with and without a flush after each launch, with and without
// the timeline's events), and straight through the runtime with items kept busy so each launch
// lasts about as long as the frame's. What the device idles between them is the runtime's cost
// per launch of those shapes, whatever the passes bind or make.

#include "bench/frame/opencl_timeline.h"

#include <string>
#include <vector>

namespace velgrane::bench {

struct ReplayFigures {
    std::string form;
    double idle_per_launch_ms = 0;  // device idle between launches (0 when not recorded)
    double wall_per_launch_ms = 0;  // host time from the first enqueue to the end, a launch
    double device_per_launch_ms = 0;  // the launches' own device time (0 when not recorded)
    bool recorded = true;
};

// Medians over `repeats` replays of every launch in `frame` (copies left out), per form.
std::vector<ReplayFigures> replay_launches(
    const void* command_queue, const std::vector<timeline::Command>& frame, int repeats);

// Device idle between the commands of an in-order queue, from the first command's end to the
// last command's start.
double idle_ms(const std::vector<timeline::Command>& commands);

} // namespace velgrane::bench
