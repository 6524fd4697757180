#pragma once

namespace velgrane::app {

// The whole program behind main; the programs differ only in their default title.
int run_program(int argc, char* argv[], const char* default_title);

} // namespace velgrane::app
