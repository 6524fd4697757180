/*
 * Writes the input side of the state: colour space, camera, lens correction, white balance and
 * developer. Input is the outer object; it puts the space in flat dotted keys and lets the other
 * sections nest through their own save() functions, with the camera nesting its exposure one level
 * deeper. Most version gates add keys as the number grows, but the developer has one that works
 * the other way round.
 */
#pragma once

#include "state/input.h"
#include "state/serialize/values.h"

// Each nested section has its own number, so a change to the developer's keys is marked by
// Developer and not by Input.
CEREAL_CLASS_VERSION(velgrane::states::Input, 8)
CEREAL_CLASS_VERSION(velgrane::states::Camera, 2)
CEREAL_CLASS_VERSION(velgrane::states::WhiteBalance, 1)
CEREAL_CLASS_VERSION(velgrane::states::CAReduction, 1)
CEREAL_CLASS_VERSION(velgrane::states::Developer, 2)

namespace velgrane::states {

// Registered without a number: writes version 0.
template <class Archive>
void save(Archive& ar, const Camera::Exposure& exposure, std::uint32_t /*version*/)
{
    ar(cereal::make_nvp("enabled", exposure.enabled),
        cereal::make_nvp("compensation", exposure.compensation),
        cereal::make_nvp("min", exposure.min), cereal::make_nvp("max", exposure.max),
        cereal::make_nvp("delim", exposure.delim));
}

// The version is not consulted, yet the parameter keeps the number in the text.
template <class Archive>
void save(Archive& ar, const Camera& camera, std::uint32_t /*version*/)
{
    ar(cereal::make_nvp("enabled", camera.enabled), cereal::make_nvp("profile", camera.profile),
        cereal::make_nvp("exposure", camera.exposure));
}

template <class Archive>
void save(Archive& ar, const WhiteBalance& wb, std::uint32_t /*version*/)
{
    ar(cereal::make_nvp("temperature", wb.temperature), cereal::make_nvp("tint", wb.tint));
}

template <class Archive>
void save(Archive& ar, const CAReduction& ca, std::uint32_t /*version*/)
{
    ar(cereal::make_nvp("enabled", ca.enabled), cereal::make_nvp("basic_size", ca.basic_size),
        cereal::make_nvp("amount", ca.amount), cereal::make_nvp("details", ca.details));
}

template <class Archive>
void save(Archive& ar, const Developer& developer, std::uint32_t version)
{
    // This gate removes a key: versions 0 and 1 write "include", while the registered 2 leaves it
    // out. Losing the registration would bring the key back, as cereal would then pass 0.
    if (version < 2) {
        ar(cereal::make_nvp("include", developer.include));
    }
    ar(cereal::make_nvp("enabled", developer.enabled),
        cereal::make_nvp("contrast", developer.contrast),
        cereal::make_nvp("midtone_point", developer.midtone_point),
        cereal::make_nvp("color_contrast", developer.color_contrast),
        cereal::make_nvp("color_boost", developer.color_boost));
}

// The space is flattened into dotted keys; its matrices, transfer and LUT parameters and the
// default space are not written.
template <class Archive>
void save(Archive& ar, const Input& input, std::uint32_t version)
{
    // The dots are part of the key names, so "space.id" and "space.name" are siblings of "camera"
    // and there is no "space" object. The type is written as its number. The two identity flags
    // tell that a transform was set but not which one, so the id has to identify the space.
    ar(cereal::make_nvp("enabled", input.enabled),
        cereal::make_nvp("space.type", static_cast<std::int32_t>(input.space.type)),
        cereal::make_nvp("space.id", input.space.id),
        cereal::make_nvp("space.name", input.space.name),
        cereal::make_nvp("space.expandable", input.space.expandable),
        cereal::make_nvp("space.transform_func.is_identity", input.space.transform_func.is_identity),
        cereal::make_nvp("space.transform_lut.is_identity", input.space.transform_lut.is_identity),
        cereal::make_nvp("camera", input.camera),
        cereal::make_nvp("ca_reduction", input.ca_reduction));
    // Input is registered as 8, so all four gates pass. The steps are uneven: 5, 6 and 7 would
    // write the same keys as 4, and only 8 adds the developer.
    if (version >= 2) {
        ar(cereal::make_nvp("wb", input.wb));
    }
    if (version >= 3) {
        ar(cereal::make_nvp("precision_half", input.precision_half));
    }
    if (version >= 4) {
        ar(cereal::make_nvp("space_active", input.space_active));
    }
    if (version >= 8) {
        ar(cereal::make_nvp("developer", input.developer));
    }
}

} // namespace velgrane::states
