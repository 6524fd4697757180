/*
 * Passes the arguments and a default title to run_program, whose result is the exit code.
 */
#include "app/entry.h"

int main(int argc, char* argv[])
{
    return velgrane::app::run_program(argc, argv, VELGRANE_PROGRAM_TITLE);
}
