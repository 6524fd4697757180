/*
 * Builds, copies and compares the gate section. Default construction takes the format id from the
 * gate repository when it offers one, while copying starts from a private constructor that skips
 * that lookup and then assigns. Assignment locks both sections. Comparison takes no lock and tells
 * whether one set of gate images can serve two sections.
 */
#include "state/overscan.h"

#include "state/asset_defaults.h"

#include <cmath>

namespace velgrane::states {
namespace {

bool near(float a, float b, float tolerance) { return std::fabs(a - b) < tolerance; }

} // namespace

Overscan::Overscan()
{
    if (auto format_id = asset_defaults::gate_format_id()) {
        id = std::move(*format_id);
    }
}

Overscan::Overscan(const Overscan& other) : Overscan(NoRepository{}) { *this = other; }

Overscan& Overscan::operator=(const Overscan& other)
{
    if (this == &other) {
        return *this;
    }
    // scoped_lock takes the pair without deadlock, so a = b and b = a on two threads cannot wait
    // on each other. Each section keeps its own mutex. A field missing from the list below would
    // keep its default in a copy and its old value in an assignment.
    std::scoped_lock lock(mutex_, other.mutex_);
    include = other.include;
    enabled = other.enabled;
    id = other.id;
    gate_shape_id = other.gate_shape_id;
    scale = other.scale;
    gate_defocus = other.gate_defocus;
    lens_zoom = other.lens_zoom;
    offset_x = other.offset_x;
    offset_y = other.offset_y;
    exposure = other.exposure;
    static_gate = other.static_gate;
    perforation_mode = other.perforation_mode;
    film_orientation = other.film_orientation;
    flip = other.flip;
    return *this;
}

bool Overscan::operator==(const Overscan& other) const
{
    // near() is strict and absolute: exposures 0 and 0.0005 match, 0 and 0.002 do not, and a NaN
    // matches nothing, itself included.
    constexpr float value_tolerance = 1e-5f;
    constexpr float exposure_tolerance = 0.001f;
    return id == other.id && gate_shape_id == other.gate_shape_id
        && near(scale.value, other.scale.value, value_tolerance)
        && near(lens_zoom.value, other.lens_zoom.value, value_tolerance)
        && near(offset_x.value, other.offset_x.value, value_tolerance)
        && near(offset_y.value, other.offset_y.value, value_tolerance)
        && near(gate_defocus.value, other.gate_defocus.value, value_tolerance)
        && near(exposure, other.exposure, exposure_tolerance) && static_gate == other.static_gate
        && perforation_mode == other.perforation_mode && film_orientation == other.film_orientation
        && flip == other.flip;
}

} // namespace velgrane::states
