#pragma once

// Every writer of the processing state for cereal's output archives, with the class versions
// its JSON form carries. Opening the archive and resolving LUT references is the caller's.

#include "state/serialize/effects.h"
#include "state/serialize/film.h"
#include "state/serialize/film_damage.h"
#include "state/serialize/input.h"
#include "state/serialize/output.h"
#include "state/serialize/overscan.h"
#include "state/state.h"

CEREAL_CLASS_VERSION(velgrane::State, 7)

namespace velgrane {

// The root order differs from the member order: bloom before halation, and the sections added
// in later versions at the end.
template <class Archive>
void save(Archive& ar, const State& state, std::uint32_t version)
{
    ar(cereal::make_nvp("enabled", state.enabled), cereal::make_nvp("input", state.input),
        cereal::make_nvp("film", state.film), cereal::make_nvp("expand", state.expand),
        cereal::make_nvp("print_options", state.print_options),
        cereal::make_nvp("grain_options", state.grain_options),
        cereal::make_nvp("bloom_options", state.bloom_options),
        cereal::make_nvp("halation_options", state.halation_options),
        cereal::make_nvp("vignette_options", state.vignette_options),
        cereal::make_nvp("film_breath", state.film_breath),
        cereal::make_nvp("gate_weave", state.gate_weave), cereal::make_nvp("output", state.output),
        cereal::make_nvp("export_options", state.export_options));
    if (version >= 2) {
        ar(cereal::make_nvp("film_compression", state.film_compression));
    }
    if (version >= 6) {
        ar(cereal::make_nvp("film_damage", state.film_damage));
    }
    if (version >= 7) {
        ar(cereal::make_nvp("overscan", state.overscan));
    }
}

} // namespace velgrane
