#pragma once

#include "engine/settings.h"

namespace velgrane {

namespace benchmark {
class state;
}

namespace app {

// The window's run of the program; returns the exit code.
int run_gui_mode(int argc, char* argv[], const ProgramSettings& settings, benchmark::state& store);

} // namespace app
} // namespace velgrane
