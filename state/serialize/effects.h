/*
 * Writes the grain, halation, bloom and vignette settings as named values through a cereal
 * archive. Each save() hands its fields to the archive, which calls the matching save() for nested
 * structs, so the text nests as the structs do. Sections that take a version receive the number
 * registered below and use it to decide which fields to write; the small helper structs take none.
 * Only saving is defined here, and the key strings are the format: renaming a member is harmless,
 * renaming a key changes the text.
 */
#pragma once

#include "state/effects.h"
#include "state/serialize/values.h"

// The macro specialises a cereal template, so it must stand at global scope and ahead of the first
// use of the type in an archive. cereal passes the number to save() and writes it once per type
// and archive, with the first object of that type.
CEREAL_CLASS_VERSION(velgrane::states::Grain, 5)
CEREAL_CLASS_VERSION(velgrane::states::Halation, 3)
CEREAL_CLASS_VERSION(velgrane::states::Bloom, 2)
CEREAL_CLASS_VERSION(velgrane::states::Vignette, 2)

namespace velgrane::states {

// Without a version parameter cereal writes no version key for this struct. Adding the parameter
// would add that key to the text, even with no number registered.
template <class Archive>
void save(Archive& ar, const MaskView& view)
{
    ar(cereal::make_nvp("mode", view.mode), cereal::make_nvp("level", view.level));
}

template <class Archive>
void save(Archive& ar, const Grain::CanvasSize& size)
{
    ar(cereal::make_nvp("width", size.width), cereal::make_nvp("height", size.height));
}

template <class Archive>
void save(Archive& ar, const Grain& grain, std::uint32_t version)
{
    ar(cereal::make_nvp("scale", grain.scale), cereal::make_nvp("enabled", grain.enabled),
        cereal::make_nvp("canvas_size", grain.canvas_size),
        cereal::make_nvp("amount", grain.amount), cereal::make_nvp("shadows", grain.shadows),
        cereal::make_nvp("midtones", grain.midtones),
        cereal::make_nvp("highlights", grain.highlights), cereal::make_nvp("color", grain.color),
        cereal::make_nvp("cluster_size", grain.cluster_size),
        cereal::make_nvp("rotation", grain.rotation),
        cereal::make_nvp("is_colored", grain.is_colored),
        cereal::make_nvp("is_clustered", grain.is_clustered));
    // Gates compare with the registered number, not with anything stored in the object. At 5 both
    // gates pass, and 4 and 5 bring no key of their own. Registering 2 would drop "type", and
    // registering 1 would drop the resolution keys as well.
    if (version >= 2) {
        ar(cereal::make_nvp("resolution_factor", grain.resolution_factor),
            cereal::make_nvp("resolution_type", grain.resolution_type));
    }
    if (version >= 3) {
        ar(cereal::make_nvp("type", grain.type));
    }
}

template <class Archive>
void save(Archive& ar, const Halation::Exposure& exposure)
{
    ar(cereal::make_nvp("threshold", exposure.threshold), cereal::make_nvp("low", exposure.low),
        cereal::make_nvp("high", exposure.high));
}

template <class Archive>
void save(Archive& ar, const Halation& halation, std::uint32_t version)
{
    ar(cereal::make_nvp("enabled", halation.enabled),
        cereal::make_nvp("basic_size", halation.basic_size),
        cereal::make_nvp("mask_view", halation.mask_view),
        cereal::make_nvp("exposure", halation.exposure),
        cereal::make_nvp("local_diffusion", halation.local_diffusion),
        cereal::make_nvp("hue", halation.hue), cereal::make_nvp("power", halation.power),
        cereal::make_nvp("blue_compensation", halation.blue_compensation),
        cereal::make_nvp("global_diffusion", halation.global_diffusion),
        cereal::make_nvp("opacity", halation.opacity));
    // Passes at the registered 3, which adds no key beyond those of 2.
    if (version >= 2) {
        ar(cereal::make_nvp("smoothness", halation.smoothness));
    }
}

template <class Archive>
void save(Archive& ar, const Bloom::EdgesMask& mask)
{
    ar(cereal::make_nvp("edge_radius", mask.edge_radius),
        cereal::make_nvp("edge_width", mask.edge_width),
        cereal::make_nvp("edge_strength", mask.edge_strength),
        cereal::make_nvp("details_radius", mask.details_radius));
}

template <class Archive>
void save(Archive& ar, const Bloom::Thresholds& thresholds)
{
    ar(cereal::make_nvp("upper_value", thresholds.upper_value),
        cereal::make_nvp("min", thresholds.min), cereal::make_nvp("max", thresholds.max));
}

template <class Archive>
void save(Archive& ar, const Bloom::InverseMask& mask)
{
    ar(cereal::make_nvp("edge_radius", mask.edge_radius));
}

template <class Archive>
void save(Archive& ar, const Bloom::Params& params)
{
    // The thresholds and the inverse mask become nested objects through their own save() functions
    // above. This inverse mask has its own "edge_radius", apart from the key of the same name in
    // the edges mask, since each sits in its own object.
    ar(cereal::make_nvp("thresholds", params.thresholds),
        cereal::make_nvp("diffusion_amount", params.diffusion_amount),
        cereal::make_nvp("brightness_amplify", params.brightness_amplify),
        cereal::make_nvp("inverse_mask", params.inverse_mask));
}

template <class Archive>
void save(Archive& ar, const Bloom& bloom, std::uint32_t version)
{
    // cereal passes 0 for a type with no registered number, so losing the registration above would
    // leave the bloom object without its settings and raise no error. At the registered 2 the
    // return is not taken.
    if (version < 1) {
        return;
    }
    ar(cereal::make_nvp("enabled", bloom.enabled), cereal::make_nvp("mask_view", bloom.mask_view),
        cereal::make_nvp("basic_size", bloom.basic_size),
        cereal::make_nvp("lights_mask_level", bloom.lights_mask_level),
        cereal::make_nvp("edges_mask", bloom.edges_mask), cereal::make_nvp("bloom", bloom.bloom),
        cereal::make_nvp("falloff", bloom.falloff),
        cereal::make_nvp("saturation", bloom.saturation),
        cereal::make_nvp("impact", bloom.impact));
}

template <class Archive>
void save(Archive& ar, const Vignette::Position& position)
{
    // Both coordinates go under the single key "coord", x first. They are read through get() into
    // a temporary pair, which the name-value pair keeps by value until the archive has written it.
    ar(cereal::make_nvp("coord",
           UnnamedPair<float>{position.coord.x.get(), position.coord.y.get()}),
        cereal::make_nvp("in_progress", position.in_progress));
}

template <class Archive>
void save(Archive& ar, const Vignette& vignette, std::uint32_t version)
{
    // As for bloom, an unregistered type would arrive here as version 0 and write none of its
    // settings.
    if (version < 1) {
        return;
    }
    // The two gradient ranges share one key and are told apart only by position, element 0 before
    // element 1.
    ar(cereal::make_nvp("enabled", vignette.enabled),
        cereal::make_nvp("mask_view", vignette.mask_view),
        cereal::make_nvp("gradient",
            UnnamedPair<MappedRange>{vignette.gradient[0], vignette.gradient[1]}),
        cereal::make_nvp("exposure", vignette.exposure),
        cereal::make_nvp("position", vignette.position),
        cereal::make_nvp("ratio", vignette.ratio), cereal::make_nvp("opacity", vignette.opacity));
}

} // namespace velgrane::states
