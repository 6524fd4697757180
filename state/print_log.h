#pragma once

#include "state/stream_space.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velgrane::print_log {

inline constexpr std::uint32_t lut_size = 65;
inline constexpr std::uint32_t lut_channels = 4;
// Floats in one cube: 65 x 65 x 65 RGBA entries, red index fastest, then green, then blue.
inline constexpr std::size_t cube_floats = std::size_t{lut_size} * lut_size * lut_size * lut_channels;

// The film-log encoding of one channel at the 65 grid inputs i / 64 (the inverse cube).
const std::array<float, lut_size>& inverse_curve();
// The decoding of one channel at the grid inputs (the forward cube): the inverse of
// inverse_curve, which clips every input below the film-log black point to 0.
const std::array<float, lut_size>& forward_curve();

// Both cubes are built once on first use and shared by every space that refers to them.
const StreamSpace::LutParameters& forward_lut();
const StreamSpace::LutParameters& inverse_lut();

// The film pipeline's print-log space, id "cineon_print_log".
const StreamSpace& stream_space();

} // namespace velgrane::print_log
