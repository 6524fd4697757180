/*
 * Writes the film side of the state: film profile, film compression, expansion, colour head, split
 * toning and print. Print is the outermost of the nested ones: it writes the colour head, which
 * writes its blending, and from version 4 on the toning. Modes and the print model are cast to
 * 32-bit integers, so the text holds their numbers and renumbering them would change what saved
 * text means. Every section here takes a version, but only the film profile and the print choose
 * fields by it.
 */
#pragma once

#include "state/film.h"
#include "state/serialize/values.h"

// These numbers both go into the text and open the gates below, so lowering one can remove keys,
// while raising one adds none until a gate asks for it.
CEREAL_CLASS_VERSION(velgrane::states::FilmProfile, 3)
CEREAL_CLASS_VERSION(velgrane::states::FilmCompression, 1)
CEREAL_CLASS_VERSION(velgrane::states::Expand, 2)
CEREAL_CLASS_VERSION(velgrane::states::Print, 5)
CEREAL_CLASS_VERSION(velgrane::states::ColorHead, 2)
CEREAL_CLASS_VERSION(velgrane::states::SplitToning, 2)

namespace velgrane::states {

// The opacity is not written.
template <class Archive>
void save(Archive& ar, const FilmProfile& film, std::uint32_t version)
{
    ar(cereal::make_nvp("enabled", film.enabled), cereal::make_nvp("iso_index", film.iso_index),
        cereal::make_nvp("compression_impact", film.compression_impact),
        cereal::make_nvp("compression_enabled", film.compression_enabled),
        cereal::make_nvp("profile", film.profile));
    // The same test as version >= 2. It passes at the registered 3, which has no key of its own.
    if (version > 1) {
        ar(cereal::make_nvp("compensate_paper", film.compensate_paper));
    }
}

// The version is unused, but its parameter must stay: it is what makes cereal treat the type as
// versioned and write the number.
template <class Archive>
void save(Archive& ar, const FilmCompression& compression, std::uint32_t /*version*/)
{
    ar(cereal::make_nvp("enabled", compression.enabled),
        cereal::make_nvp("impact", compression.impact),
        cereal::make_nvp("white_point", compression.white_point),
        cereal::make_nvp("range", compression.range),
        cereal::make_nvp("color_density", compression.color_density));
}

template <class Archive>
void save(Archive& ar, const Expand::Clipping& clipping)
{
    ar(cereal::make_nvp("low", clipping.low), cereal::make_nvp("high", clipping.high));
}

template <class Archive>
void save(Archive& ar, const Expand& expand, std::uint32_t /*version*/)
{
    // The two "value." keys are flat names containing a dot, not a nested object, so they sit
    // beside "enabled" in the same object. "clipping" does nest, through the save() above.
    ar(cereal::make_nvp("enabled", expand.enabled),
        cereal::make_nvp("auto_enabled", expand.auto_enabled),
        cereal::make_nvp("blacks", expand.blacks), cereal::make_nvp("whites", expand.whites),
        cereal::make_nvp("value.mode", static_cast<std::int32_t>(expand.value.mode)),
        cereal::make_nvp("value.impact", expand.value.impact),
        cereal::make_nvp("clipping", expand.clipping));
}

// Registered without a number: writes version 0.
template <class Archive>
void save(Archive& ar, const ColorHead::Blending& blending, std::uint32_t /*version*/)
{
    // The mode is written as a plain number of fixed width, whatever type the member has.
    ar(cereal::make_nvp("mode", static_cast<std::int32_t>(blending.mode)),
        cereal::make_nvp("opacity", blending.opacity));
}

template <class Archive>
void save(Archive& ar, const ColorHead& head, std::uint32_t /*version*/)
{
    // "blending" becomes an object with a version key of 0 of its own, independent of the 2
    // registered for the colour head.
    ar(cereal::make_nvp("enabled", head.enabled), cereal::make_nvp("yellow", head.yellow),
        cereal::make_nvp("magenta", head.magenta), cereal::make_nvp("cyan", head.cyan),
        cereal::make_nvp("preserve_exposure", head.preserve_exposure),
        cereal::make_nvp("blending", head.blending),
        cereal::make_nvp("preserve_density", head.preserve_density),
        cereal::make_nvp("colors_gang", head.colors_gang));
}

template <class Archive>
void save(Archive& ar, const SplitToning& toning, std::uint32_t /*version*/)
{
    ar(cereal::make_nvp("enabled", toning.enabled), cereal::make_nvp("shadows", toning.shadows),
        cereal::make_nvp("midtones", toning.midtones),
        cereal::make_nvp("highlights", toning.highlights));
}

template <class Archive>
void save(Archive& ar, const Print& print, std::uint32_t version)
{
    ar(cereal::make_nvp("enabled", print.enabled),
        cereal::make_nvp("print_density", print.print_density),
        cereal::make_nvp("exposure", print.exposure),
        cereal::make_nvp("tonal_contrast", print.tonal_contrast),
        cereal::make_nvp("color_density", print.color_density),
        cereal::make_nvp("saturation", print.saturation),
        cereal::make_nvp("print_film_emulation", print.print_film_emulation),
        cereal::make_nvp("print_model", static_cast<std::int32_t>(print.print_model)),
        cereal::make_nvp("color_head", print.color_head));
    // The gates build on each other: at 3 the text would have "cineon_print_space" and
    // "print_media" but no "toning". The registered 5 passes all three, and no key depends on 5
    // itself.
    if (version >= 2) {
        ar(cereal::make_nvp("cineon_print_space", print.cineon_print_space));
    }
    if (version >= 3) {
        ar(cereal::make_nvp("print_media", print.print_media));
    }
    if (version >= 4) {
        // Toning carries its own version, so its layout can change without touching the number of
        // the print.
        ar(cereal::make_nvp("toning", print.toning));
    }
}

} // namespace velgrane::states
