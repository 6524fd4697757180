#pragma once

#include "state/patch_state.h"
#include "state/time_curve.h"
#include "state/value_types.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace velgrane::states {

// Dust, hairs and scratches laid over the frame.
struct FilmDamage {
    bool include = true;
    bool enabled = false;
    std::int32_t period = 1;
    std::int32_t length = 120;
    bool period_jitter = true;
    bool amount_jitter = true;
    bool freeze = false;
    MappedRange opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    MappedRange chromaticity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    MappedRange total_amount{0.0f, -50.0f, 50.0f, 0.5f, 1.5f};
    // Read it through get_damage_types() while another thread may assign the section.
    std::vector<PatchState> damage_types;

    // Takes one copy of every damage kind the patch repository holds, in its key order.
    FilmDamage();
    // Leaves the repository alone: the list comes from the source only.
    FilmDamage(const FilmDamage& other);
    // Holds both sections' locks, taken together so that two threads assigning a = b and b = a
    // cannot deadlock.
    FilmDamage& operator=(const FilmDamage& other);
    ~FilmDamage() = default;

    // A copy of the list taken under the lock; a reference would be read while an assignment
    // rebuilds the list.
    std::vector<PatchState> get_damage_types() const;

private:
    struct NoRepository {};
    explicit FilmDamage(NoRepository) {}

    mutable std::recursive_mutex mutex_;
};

// Frame-to-frame breathing of exposure, contrast and colour.
struct FilmBreath {
    bool include = false;
    bool enabled = false;
    std::int32_t period = 3;
    std::int32_t length = 24;
    TimeCurve exposure{{10.0f, 0.0f, 100.0f, 0.0f, 0.2f}};
    TimeCurve contrast{{10.0f, 0.0f, 100.0f, 0.0f, 4.0f}};
    TimeCurve color{{10.0f, 0.0f, 100.0f, 0.0f, 5.0f}};
    MappedRange impact{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
};

} // namespace velgrane::states
