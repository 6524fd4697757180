/*
 * Turns a damage type's state into the bytes of one patch record. random_patch_params() draws a
 * record without frame scaling, apply_frame_scale() then fits it to the frame, and device_record()
 * packs it for the running device. The engines and distributions live in one process-wide object
 * whose draws take no lock, so a single thread has to do all the drawing.
 */
#include "kernels/film_damage_record.h"

#include "state/value_types.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace velgrane::impl {

FilmDamageRandom& film_damage_random()
{
    static FilmDamageRandom random = [] {
        std::random_device device;
        FilmDamageRandom r;
        r.selection.seed(device());
        r.count.seed(device());
        return r;
    }();
    return random;
}

std::array<float, 9> perspective_warp(const std::array<float, 8>& w, bool enabled)
{
    if (!enabled) {
        return {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    }
    // Points pair up by position, and a positive offset moves its corner inwards. With all offsets
    // at 0 the corners stay put and the result is the identity. OpenCV returns the matrix in
    // doubles, hence at<double> below.
    const cv::Point2f from[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    const cv::Point2f to[4] = {
        {w[0], 1.0f - w[1]}, {1.0f - w[2], 1.0f - w[3]}, {1.0f - w[4], w[5]}, {w[6], w[7]}};
    const cv::Mat matrix = cv::getPerspectiveTransform(from, to, cv::DECOMP_LU);
    std::array<float, 9> m{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            m[std::size_t(row * 3 + column)] = static_cast<float>(matrix.at<double>(row, column));
        }
    }
    return m;
}

patch_params_t random_patch_params(const states::PatchState& state, std::int32_t& remaining,
    std::mt19937_64& engine, PatchDistributions& d)
{
    patch_params_t p{};
    --remaining;
    p.position.x = d.position(engine);
    p.position.y = d.position(engine);
    p.opacity = d.opacity(engine) * map_value(state.opacity);
    // The scales and the warp offsets are drawn even when their switches are off, so toggling
    // those does not shift later draws; only the angle draw depends on its switch.
    const float sx = d.scale(engine);
    const float sy = d.scale(engine);
    const float scale = map_value(state.scale);
    p.scale.x = state.random_scale_x ? sx * scale : 1.0f;
    p.scale.y = state.random_scale_y ? sy * scale : 1.0f;
    std::array<float, 8> offsets{};
    for (float& offset : offsets) {
        offset = d.warp(engine);
    }
    p.angle = state.random_rotation ? d.angle(engine) : 0.0f;
    p.viewport_scale = 0.0f;
    p.chromaticity = map_value(state.chromaticity);
    p.inverse = remaining > 0 ? 1u : 0u;
    p.overlay = 0;
    p.mask_mode = 0;
    const std::array<float, 9> warp = perspective_warp(offsets, state.random_warp);
    std::copy(warp.begin(), warp.end(), p.warp);
    // One draw of 0 to 3 supplies two independent bits: 2 flips vertically only, 3 flips both
    // ways.
    const int flips = d.flips(engine);
    p.flip_horizontal = (flips & 1) != 0 ? 1u : 0u;
    p.flip_vertical = (flips & 2) != 0 ? 1u : 0u;
    return p;
}

void apply_frame_scale(patch_params_t& params, std::uint64_t width, std::uint64_t height,
    std::uint64_t reference)
{
    // The longer side counts, so portrait and landscape frames scale alike: 2160 x 4096 against a
    // reference of 2048 gives 2, and a patch scale of 0.5 becomes 1. The scales are multiplied in
    // place, so a second call would enlarge them again.
    const float factor = static_cast<float>(std::max(width, height)) / static_cast<float>(reference);
    params.viewport_scale = factor;
    params.scale.x *= factor;
    params.scale.y *= factor;
}

std::uint64_t reference_width(const states::PatchState& state)
{
    static const std::uint64_t first = state.reference_size;
    return first;
}

std::vector<std::uint8_t> device_record(const patch_params_t& params, std::size_t flag_size)
{
    std::vector<std::uint8_t> bytes;
    if (flag_size == sizeof(std::uint32_t)) {
        bytes.resize(sizeof(params));
        std::memcpy(bytes.data(), &params, sizeof(params));
        return bytes;
    }
    if (flag_size != 1) {
        throw std::runtime_error("no device record layout with flags of " + std::to_string(flag_size) + " bytes");
    }
    // Copied field by field, because with one-byte flags a raw copy of the four-byte-flag record
    // would not line up.
    patch_params_cuda_t cuda{};
    cuda.position = params.position;
    cuda.scale = params.scale;
    cuda.viewport_scale = params.viewport_scale;
    cuda.angle = params.angle;
    std::copy(std::begin(params.warp), std::end(params.warp), cuda.warp);
    cuda.opacity = params.opacity;
    cuda.chromaticity = params.chromaticity;
    cuda.flip_vertical = params.flip_vertical != 0;
    cuda.flip_horizontal = params.flip_horizontal != 0;
    cuda.inverse = params.inverse != 0;
    cuda.overlay = params.overlay != 0;
    cuda.mask_mode = params.mask_mode != 0;
    bytes.resize(sizeof(cuda));
    std::memcpy(bytes.data(), &cuda, sizeof(cuda));
    return bytes;
}

} // namespace velgrane::impl
