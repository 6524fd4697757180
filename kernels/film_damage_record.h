#pragma once

// The random placement of one damage patch: the process's two engines, the draws that make a
// patch's record, its perspective warp, its scale to the frame, and its bytes as the device of
// the running backend reads them.

#include "framework/shaders/shared/film_damage_params.h"
#include "state/patch_state.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace velgrane::impl {

struct PatchDistributions {
    std::uniform_real_distribution<float> position{0.0f, 1.0f};
    std::uniform_real_distribution<float> opacity{0.7f, 1.0f};
    std::uniform_real_distribution<float> scale{0.4f, 1.0f};
    std::normal_distribution<float> warp{-0.2f, 0.2f};
    std::normal_distribution<float> angle{0.0f, 1.0f};
    std::uniform_int_distribution<int> flips{0, 3};
};

// Engine A draws the patch choice and the records, engine B the jitter of the patch count.
// Seeded once from the random device on first use; only the processing worker draws from them.
struct FilmDamageRandom {
    std::mt19937_64 selection;
    std::mt19937_64 count;
    PatchDistributions distributions;
};
FilmDamageRandom& film_damage_random();

// A new record for a patch of the state, drawn from the engine in a fixed order. Counts
// `remaining` down first; the patch is negative while some remain after it. Its viewport scale
// is 0 until apply_frame_scale.
patch_params_t random_patch_params(const states::PatchState& state, std::int32_t& remaining,
    std::mt19937_64& engine, PatchDistributions& distributions);

// The row-major perspective matrix that takes the unit square's corners (0, 1), (1, 1), (1, 0),
// (0, 0) to (w0, 1 - w1), (1 - w2, 1 - w3), (1 - w4, w5), (w6, w7); the identity when disabled.
std::array<float, 9> perspective_warp(const std::array<float, 8>& offsets, bool enabled);

// Sizes are drawn for a frame `reference` pixels wide: scales the box and the patch to a frame
// of width x height.
void apply_frame_scale(patch_params_t& params, std::uint64_t width, std::uint64_t height,
    std::uint64_t reference);

// The frame width patch sizes refer to: that of the first damage type the process sees.
std::uint64_t reference_width(const states::PatchState& state);

// The record laid out for a device whose flags take flag_size bytes (4: the record itself,
// 1: the CUDA layout).
std::vector<std::uint8_t> device_record(const patch_params_t& params, std::size_t flag_size);

} // namespace velgrane::impl
