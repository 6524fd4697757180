/*
 * Writes the overscan and gate weave sections as named members of a cereal archive. cereal calls
 * each `save` with the version registered for its type, and that number decides what goes out: one
 * writer appends a later group of members, the other writes all or nothing.
 */
#pragma once

#include "state/overscan.h"
#include "state/serialize/film_damage.h"

// At 2 both types pass the checks in their writers, so a save carries the full set of members.
// Registering Overscan as 1 would drop the four from lens_zoom on.
CEREAL_CLASS_VERSION(velgrane::states::Overscan, 2)
CEREAL_CLASS_VERSION(velgrane::states::GateWeave, 2)

namespace velgrane::states {

template <class Archive>
void save(Archive& ar, const Overscan& overscan, std::uint32_t version)
{
    ar(cereal::make_nvp("enabled", overscan.enabled), cereal::make_nvp("id", overscan.id),
        cereal::make_nvp("gate_shape_id", overscan.gate_shape_id),
        cereal::make_nvp("scale", overscan.scale),
        cereal::make_nvp("gate_defocus", overscan.gate_defocus),
        cereal::make_nvp("exposure", overscan.exposure),
        cereal::make_nvp("static_gate", overscan.static_gate),
        cereal::make_nvp("perforation_mode", overscan.perforation_mode),
        cereal::make_nvp("flip", overscan.flip));
    if (version >= 2) {
        ar(cereal::make_nvp("lens_zoom", overscan.lens_zoom),
            cereal::make_nvp("offset_x", overscan.offset_x),
            cereal::make_nvp("offset_y", overscan.offset_y),
            cereal::make_nvp("film_orientation", overscan.film_orientation));
    }
}

template <class Archive>
void save(Archive& ar, const GateWeave& weave, std::uint32_t version)
{
    // Version 0 has no members at all; 1 and 2 write the same ones.
    if (version < 1) {
        return;
    }
    ar(cereal::make_nvp("enabled", weave.enabled), cereal::make_nvp("auto_zoom", weave.auto_zoom),
        cereal::make_nvp("period", weave.period), cereal::make_nvp("length", weave.length),
        cereal::make_nvp("scale", weave.scale),
        cereal::make_nvp("translate_x", weave.translate_x),
        cereal::make_nvp("translate_y", weave.translate_y), cereal::make_nvp("angle", weave.angle),
        cereal::make_nvp("translate_curve_x", weave.translate_curve_x),
        cereal::make_nvp("translate_curve_y", weave.translate_curve_y),
        cereal::make_nvp("rotate", weave.rotate), cereal::make_nvp("impact", weave.impact));
}

} // namespace velgrane::states
