/*
 * Keeps the names of the embedded image sets in macro lists and generates code from them. Each
 * list applies a given macro X to its set names, which yields the symbol declarations, the table
 * of all sets or the accessor functions, so these agree on the names.
 */
#pragma once

// The symbols that the generated assembler files define, one table and one count per set.
// Only the assets library includes this; everyone else goes through the set accessors.

#include "assets/image_set.h"

#include <cstdint>
#include <span>

// The format is pasted into the middle of each name: super_8mm_133 gives
// gate_super_8mm_133_neat_normal and five more. Nothing separates the uses of X, so X must bring
// its own comma or semicolon.
#define VELGRANE_GATE_FORMAT_SETS(X, format)                                                      \
    X(gate_##format##_neat_normal)                                                                \
    X(gate_##format##_neat_sharp)                                                                 \
    X(gate_##format##_neat_rounded)                                                               \
    X(gate_##format##_empty)                                                                      \
    X(gate_##format##_perforations_a)                                                             \
    X(gate_##format##_perforations_b)

#define VELGRANE_DAMAGE_SETS(X) X(dust) X(hairs) X(scratches)

// Seven formats of six sets make 42 gate sets.
#define VELGRANE_GATE_SETS(X)                                                                     \
    VELGRANE_GATE_FORMAT_SETS(X, super_8mm_133)                                                   \
    VELGRANE_GATE_FORMAT_SETS(X, standard_16mm_137)                                               \
    VELGRANE_GATE_FORMAT_SETS(X, super_16mm_166)                                                  \
    VELGRANE_GATE_FORMAT_SETS(X, ultra_16mm_185)                                                  \
    VELGRANE_GATE_FORMAT_SETS(X, academy_super_35mm_137)                                          \
    VELGRANE_GATE_FORMAT_SETS(X, widescreen_35mm_185)                                             \
    VELGRANE_GATE_FORMAT_SETS(X, ultra_panavision_65mm_276)

#define VELGRANE_FALSE_COLOR_SETS(X) X(false_color_gradient) X(false_color_scale)

// With three damage and two false-colour sets this comes to 47. The order here is the order of
// embedded_sets(), and a name added here needs both a table and a count in the assembler files.
#define VELGRANE_EMBEDDED_SETS(X) VELGRANE_DAMAGE_SETS(X) VELGRANE_GATE_SETS(X) VELGRANE_FALSE_COLOR_SETS(X)

// For dust this declares velgrane_image_set_dust[] and velgrane_image_set_dust_count. The array
// type carries no length, so a span needs the count.
#define VELGRANE_DECLARE_EMBEDDED_SET(name)                                                       \
    extern const velgrane::assets::embedded_image velgrane_image_set_##name[];                    \
    extern const std::uint32_t velgrane_image_set_##name##_count;

extern "C" {
// C linkage gives plain symbol names that assembler labels can match.
VELGRANE_EMBEDDED_SETS(VELGRANE_DECLARE_EMBEDDED_SET)
}

// The stored entries of a set.
#define VELGRANE_EMBEDDED_ENTRIES(name)                                                           \
    std::span<const velgrane::assets::embedded_image>(velgrane_image_set_##name, velgrane_image_set_##name##_count)

// Defines the accessor of a set: a heap copy of its entries made on first use.
#define VELGRANE_DEFINE_IMAGE_SET(name)                                                           \
    const image_set& name()                                                                       \
    {                                                                                             \
        static const image_set set = copy_image_set(VELGRANE_EMBEDDED_ENTRIES(name));             \
        return set;                                                                               \
    }
