#include "app/gui_mode.h"

#include <iostream>

namespace velgrane::app {

// This build has no window yet: say so, rather than run a benchmark nobody can see.
int run_gui_mode(int, char*[], const ProgramSettings&, benchmark::state&)
{
    std::cerr << "Velgrane Benchmark error: the window is not available in this build; "
                 "run headless with --output=FILE"
              << std::endl;
    return 1;
}

} // namespace velgrane::app
