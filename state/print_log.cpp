/*
 * Turns one 65-point log curve into the pair of 3D LUTs that convert to and from the print-log
 * space. The table is the encoding curve; decode_curve() inverts it numerically, and
 * separable_cube() spreads either curve over an RGBA cube. The descriptors hold bare pointers into
 * those cubes, so cubes, descriptors and the space live in function-local statics, and each getter
 * pulls in what it depends on.
 */
#include "state/print_log.h"

#include <algorithm>
#include <vector>

namespace velgrane::print_log {
namespace {

// Entry i encodes the input i / 64. The values must rise strictly: decode_curve() searches them by
// bisection and divides by the difference of neighbours. The last entry must stay 1, or the search
// for the top input could run past the end.
constexpr std::array<float, lut_size> film_log_curve = {
    0.092866f, 0.125505f, 0.151629f, 0.173434f, 0.192157f, 0.208576f, 0.223453f, 0.238361f,
    0.253010f, 0.267384f, 0.281437f, 0.295171f, 0.308553f, 0.321599f, 0.334340f, 0.346746f,
    0.358877f, 0.370703f, 0.382269f, 0.393591f, 0.404669f, 0.415534f, 0.426200f, 0.436683f,
    0.446983f, 0.457130f, 0.467124f, 0.476997f, 0.486763f, 0.496422f, 0.505989f, 0.515496f,
    0.524926f, 0.534325f, 0.543679f, 0.553017f, 0.562356f, 0.571694f, 0.581048f, 0.590463f,
    0.599924f, 0.609461f, 0.619089f, 0.628840f, 0.638712f, 0.648768f, 0.659007f, 0.669459f,
    0.680186f, 0.691203f, 0.702571f, 0.714366f, 0.726619f, 0.739437f, 0.752895f, 0.767163f,
    0.782361f, 0.798718f, 0.816510f, 0.836133f, 0.858137f, 0.883391f, 0.913283f, 0.950362f,
    1.000000f,
};

constexpr float grid_step = 1.0f / static_cast<float>(lut_size - 1);

// Inverts the piecewise-linear film-log curve. Inputs at or below its black point have no
// preimage and decode to black, the usual clip of a log scan's sub-black codes.
std::array<float, lut_size> decode_curve()
{
    std::array<float, lut_size> out{};
    for (std::uint32_t i = 0; i < lut_size; ++i) {
        const float y = static_cast<float>(i) * grid_step;
        // Besides clipping, this keeps k at 1 or more below, so k - 1 is a valid index. With a
        // first entry of 0.092866, grid inputs 0 to 5 (5 / 64 = 0.078) decode to 0 and input 6 is
        // the first to be searched.
        if (y <= film_log_curve.front()) {
            out[i] = 0.0f;
            continue;
        }
        const auto upper = std::lower_bound(film_log_curve.begin(), film_log_curve.end(), y);
        const auto k = static_cast<std::uint32_t>(upper - film_log_curve.begin());
        const float y0 = film_log_curve[k - 1];
        const float y1 = film_log_curve[k];
        // The segment index plus the fraction within it, scaled back to 0..1. For i = 6, y =
        // 0.09375 lies in segment 0 at (0.09375 - 0.092866) / 0.032639 = 0.027, giving about
        // 0.00042. For i = 64, k is 64 and the result is exactly 1.
        out[i] = (static_cast<float>(k - 1) + (y - y0) / (y1 - y0)) * grid_step;
    }
    return out;
}

// Separable cube: every output channel is the curve of its own input channel.
std::vector<float> separable_cube(const std::array<float, lut_size>& curve)
{
    std::vector<float> cube(cube_floats);
    std::size_t at = 0;
    // The nesting sets the memory layout: one step in red moves 4 floats, one in green 260 and one
    // in blue 16900. Swapping loops would exchange channels for the reader of the cube.
    for (std::uint32_t b = 0; b < lut_size; ++b) {
        for (std::uint32_t g = 0; g < lut_size; ++g) {
            for (std::uint32_t r = 0; r < lut_size; ++r) {
                cube[at++] = curve[r];
                cube[at++] = curve[g];
                cube[at++] = curve[b];
                cube[at++] = 1.0f;
            }
        }
    }
    return cube;
}

// Stores a pointer into the vector without owning it, so the vector must outlive the descriptor
// and must not be resized.
StreamSpace::LutParameters descriptor(const std::vector<float>& cube)
{
    return {.enabled = true, .size = lut_size, .channels = lut_channels, .data = cube.data()};
}

} // namespace

const std::array<float, lut_size>& inverse_curve() { return film_log_curve; }

const std::array<float, lut_size>& forward_curve()
{
    static const std::array<float, lut_size> curve = decode_curve();
    return curve;
}

const StreamSpace::LutParameters& forward_lut()
{
    // Declared before the descriptor that points into it, so it is built first and destroyed last.
    // Concurrent first callers wait until the initialisation is done.
    static const std::vector<float> cube = separable_cube(forward_curve());
    static const StreamSpace::LutParameters lut = descriptor(cube);
    return lut;
}

const StreamSpace::LutParameters& inverse_lut()
{
    // The table already is the encoding curve, so this direction needs no inversion.
    static const std::vector<float> cube = separable_cube(film_log_curve);
    static const StreamSpace::LutParameters lut = descriptor(cube);
    return lut;
}

const StreamSpace& stream_space()
{
    // Both LUT getters run inside this initialiser, so their statics are complete before the space
    // is and are destroyed after it.
    static const StreamSpace space = [] {
        StreamSpace s;
        s.transform_lut.is_identity = false;
        s.transform_lut.forward = forward_lut();
        s.transform_lut.inverse = inverse_lut();
        s.id = "cineon_print_log";
        s.name = "Cineon Film Log";
        return s;
    }();
    return space;
}

} // namespace velgrane::print_log
