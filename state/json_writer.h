#pragma once

#include "gpu/core/error.h"
#include "state/state.h"

#include <ostream>
#include <string>

namespace velgrane::platform {
class User;
}

namespace velgrane {

// Writes {"state": ...} through cereal's versioned JSON archive (4-space indentation, no newline
// after the closing brace) and flushes. A copy of the state is written, with its film, print
// media and camera references resolved against the user's container first; a reference that
// cannot be resolved is written as far as it got. NaN and infinities are written as null, so
// every JSON parser reads the text. Fills and returns error: 0, or 400 when writing threw or the
// stream did not take the text.
Error save_json(const State& state, Error& error, std::ostream& os, const platform::User& user);

// Resolves the film, print media and camera references of the state in place, in that order,
// stopping at the first that fails and returning its error (602 from the profile databases).
Error resolve_profiles(State& state, const platform::User& user);
Error resolve_film_profile(State& state, const std::string& id, const platform::User& user);
Error resolve_print_profile(State& state, const std::string& id, const platform::User& user);
Error resolve_camera_profile(State& state, const std::string& id, const platform::User& user);

} // namespace velgrane
