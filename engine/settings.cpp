/*
 * Keeps one process-wide settings object, replaced whole and read by reference.
 */
#include "engine/settings.h"

#include <utility>

namespace velgrane {

namespace {

ProgramSettings& stored()
{
    // Made on first use, so reads before any set see the defaults.
    static ProgramSettings settings;
    return settings;
}

} // namespace

void set_program_settings(ProgramSettings settings)
{
    stored() = std::move(settings);
}

const ProgramSettings& program_settings()
{
    return stored();
}

std::string installation_path()
{
    return stored().installation_path;
}

} // namespace velgrane
