#pragma once

#include "state/time_curve.h"
#include "state/value_types.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace velgrane::states {

// The film gate laid around the picture.
struct Overscan {
    static constexpr const char* fallback_gate_format_id = "film_gates_academy_super_35mm_137";

    bool include = true;
    bool enabled = false;
    // Gate format id; replaced by the gate repository's default format when it has one.
    std::string id = fallback_gate_format_id;
    std::string gate_shape_id = "film_gate_neat_normal";
    MappedRange scale{0.0f, 0.0f, 100.0f, 1.0f, 2.0f};
    MappedRange gate_defocus{0.0f, 0.0f, 100.0f, 0.0f, 25.0f};
    // The output range decreases: zooming the lens out shrinks the picture.
    MappedRange lens_zoom{100.0f, 0.0f, 100.0f, 1.0f, 0.5f};
    MappedRange offset_x{0.0f, -100.0f, 100.0f, -0.5f, 0.5f};
    MappedRange offset_y{0.0f, -100.0f, 100.0f, -0.5f, 0.5f};
    // Added to the gate format's own exposure offset.
    float exposure = 0.0f;
    // Keep the first gate image picked instead of a new one per frame.
    bool static_gate = true;
    // 0 the format's first perforation set, 1 its second, 2 no perforation strip.
    std::int32_t perforation_mode = 0;
    // 0 as defined, 1 a quarter turn (which also exchanges the offsets).
    std::int32_t film_orientation = 0;
    bool flip = false;

    Overscan();
    // Leaves the gate repository alone.
    Overscan(const Overscan& other);
    // Holds both sections' locks, taken together (see FilmDamage).
    Overscan& operator=(const Overscan& other);
    ~Overscan() = default;

    // Whether the gate images built for `other` serve this section too: ids and switches
    // exactly, slider values and exposure within what a user cannot tell apart. Flags, ranges
    // and output ranges play no part. Takes no lock; the gate cache calls it under its own.
    bool operator==(const Overscan& other) const;

private:
    struct NoRepository {};
    explicit Overscan(NoRepository) {}

    mutable std::recursive_mutex mutex_;
};

// Frame-to-frame unsteadiness of the picture in the gate.
struct GateWeave {
    bool include = false;
    bool enabled = false;
    bool auto_zoom = true;
    std::int32_t period = 3;
    std::int32_t length = 24;
    float scale = 1.0f;
    float translate_x = 0.0f;
    float translate_y = 0.0f;
    float angle = 0.0f;
    TimeCurve translate_curve_x{{10.0f, 0.0f, 100.0f, 0.0f, 0.0025f}};
    TimeCurve translate_curve_y{{10.0f, 0.0f, 100.0f, 0.0f, 0.0025f}};
    TimeCurve rotate{{5.0f, 0.0f, 100.0f, 0.0f, 0.01f}};
    MappedRange impact{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
};

} // namespace velgrane::states
