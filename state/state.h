#pragma once

#include "state/effects.h"
#include "state/film.h"
#include "state/film_damage.h"
#include "state/input.h"
#include "state/output.h"
#include "state/overscan.h"

namespace velgrane {

// Every parameter of the film pipeline as one plain value. Holders never share one: each keeps
// its own copy, and copies are deep (member-wise, each section with its own copy rules).
struct State {
    bool enabled = true;
    states::Input input;
    states::FilmProfile film;
    states::FilmCompression film_compression;
    states::Expand expand;
    states::Print print_options;
    states::Grain grain_options;
    states::Halation halation_options;
    states::Bloom bloom_options;
    states::Vignette vignette_options;
    states::FilmDamage film_damage;
    states::FilmBreath film_breath;
    states::Overscan overscan;
    states::GateWeave gate_weave;
    states::Output output;
    states::Export export_options;
};

} // namespace velgrane
