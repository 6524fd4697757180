/*
 * Writes the output, false colour, clipping and export sections of the state to a cereal archive.
 * cereal passes each `save` the number registered for its type, and members added later sit behind
 * a check of that number. Output's writer hands its two colour sections to the archive, which
 * calls their own `save` with their own versions.
 */
#pragma once

#include "state/output.h"
#include "state/serialize/values.h"

// Each number is at or above the highest check in its type's writer, so a save takes the
// conditional blocks too. Output's last check is at 3, so its version 4 writes the same members as
// 3.
CEREAL_CLASS_VERSION(velgrane::states::Output, 4)
CEREAL_CLASS_VERSION(velgrane::states::FalseColors, 3)
CEREAL_CLASS_VERSION(velgrane::states::ClippingColors, 1)
CEREAL_CLASS_VERSION(velgrane::states::Export, 4)

namespace velgrane::states {

template <class Archive>
void save(Archive& ar, const FalseColors& colors, std::uint32_t version)
{
    ar(cereal::make_nvp("enabled", colors.enabled));
    if (version >= 2) {
        ar(cereal::make_nvp("scale_enabled", colors.scale_enabled));
    }
}

// The levels are not written.
template <class Archive>
void save(Archive& ar, const ClippingColors& colors, std::uint32_t version)
{
    if (version >= 1) {
        ar(cereal::make_nvp("enabled", colors.enabled));
    }
}

template <class Archive>
void save(Archive& ar, const Output& output, std::uint32_t version)
{
    ar(cereal::make_nvp("false_colors", output.false_colors),
        cereal::make_nvp("opacity", output.opacity));
    if (version >= 2) {
        ar(cereal::make_nvp("space_active", output.space_active));
    }
    if (version >= 3) {
        ar(cereal::make_nvp("clipping_colors", output.clipping_colors));
    }
}

template <class Archive>
void save(Archive& ar, const Export& options, std::uint32_t version)
{
    const Export::Enabled& on = options.enabled;
    // The dots belong to flat names: "enabled.grain" is one key, not a nested object.
    ar(cereal::make_nvp("options.resolution", options.options.resolution),
        cereal::make_nvp("enabled.grain", on.grain), cereal::make_nvp("enabled.bloom", on.bloom),
        cereal::make_nvp("enabled.halation", on.halation),
        cereal::make_nvp("enabled.vignette", on.vignette),
        cereal::make_nvp("enabled.auto_expand", on.auto_expand),
        cereal::make_nvp("enabled.film_breath", on.film_breath),
        cereal::make_nvp("enabled.gate_weave", on.gate_weave),
        cereal::make_nvp("enabled.camera_profile", on.camera_profile));
    if (version >= 3) {
        ar(cereal::make_nvp("enabled.film_damage", on.film_damage),
            cereal::make_nvp("enabled.film_compression", on.film_compression),
            cereal::make_nvp("enabled.developer", on.developer));
    }
    if (version >= 4) {
        ar(cereal::make_nvp("enabled.overscan", on.overscan));
    }
}

} // namespace velgrane::states
