/*
 * Writes the film damage section with its list of layers, the film breath section and the time
 * curves. A damage section writes its own sliders first and then the layers from
 * get_damage_types(), each through the PatchState overload. The version gates use the numbers
 * registered below, and all of them pass at those numbers.
 */
#pragma once

#include "state/film_damage.h"
#include "state/serialize/values.h"

#include <cereal/types/vector.hpp>

// cereal writes a type's version once per archive, so in a list of layers only the first
// PatchState written carries the key and the later ones rely on it.
CEREAL_CLASS_VERSION(velgrane::states::PatchState, 2)
CEREAL_CLASS_VERSION(velgrane::states::FilmDamage, 3)
CEREAL_CLASS_VERSION(velgrane::states::FilmBreath, 2)

namespace velgrane::states {

// The sizing and random switches are read by the consumers only and not written.
template <class Archive>
void save(Archive& ar, const PatchState& patch, std::uint32_t version)
{
    if (version < 1) {
        return;
    }
    // The amount is the slider as set, without amount_factor, which is not written either. The
    // repository key is left out too, as get_key() computes it from the id.
    ar(cereal::make_nvp("enabled", patch.enabled), cereal::make_nvp("id", patch.id),
        cereal::make_nvp("name", patch.name), cereal::make_nvp("amount", patch.amount),
        cereal::make_nvp("opacity", patch.opacity), cereal::make_nvp("scale", patch.scale),
        cereal::make_nvp("size_balance", patch.size_balance),
        cereal::make_nvp("negative_balance", patch.negative_balance),
        cereal::make_nvp("chromaticity", patch.chromaticity));
}

// Registered without a number: writes version 0.
template <class Archive>
void save(Archive& ar, const TimeCurve& curve, std::uint32_t /*version*/)
{
    // Only the impact range reaches the text; nothing else a curve may hold is saved.
    ar(cereal::make_nvp("impact", curve.impact));
}

template <class Archive>
void save(Archive& ar, const FilmDamage& damage, std::uint32_t version)
{
    ar(cereal::make_nvp("enabled", damage.enabled), cereal::make_nvp("opacity", damage.opacity),
        cereal::make_nvp("chromaticity", damage.chromaticity),
        cereal::make_nvp("total_amount", damage.total_amount),
        cereal::make_nvp("period", damage.period), cereal::make_nvp("length", damage.length),
        cereal::make_nvp("period_jitter", damage.period_jitter),
        cereal::make_nvp("damage_types", damage.get_damage_types()));
    // Lowering the registered 3 to 2 would drop "freeze" alone; lowering it to 1 would drop
    // "amount_jitter" too.
    if (version >= 2) {
        ar(cereal::make_nvp("amount_jitter", damage.amount_jitter));
    }
    if (version >= 3) {
        ar(cereal::make_nvp("freeze", damage.freeze));
    }
}

template <class Archive>
void save(Archive& ar, const FilmBreath& breath, std::uint32_t version)
{
    // Version 0, which an unregistered type gets, writes no settings at all.
    if (version < 1) {
        return;
    }
    ar(cereal::make_nvp("enabled", breath.enabled), cereal::make_nvp("period", breath.period),
        cereal::make_nvp("length", breath.length), cereal::make_nvp("exposure", breath.exposure),
        cereal::make_nvp("contrast", breath.contrast), cereal::make_nvp("color", breath.color),
        cereal::make_nvp("impact", breath.impact));
}

} // namespace velgrane::states
