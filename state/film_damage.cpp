/*
 * Copies damage settings under lock. A mutex cannot be copied, so the members are assigned by
 * hand, and the copy constructor reuses that assignment.
 */
#include "state/film_damage.h"

#include "state/asset_defaults.h"

namespace velgrane::states {

FilmDamage::FilmDamage() : damage_types(asset_defaults::damage_types()) {}

FilmDamage::FilmDamage(const FilmDamage& other) : FilmDamage(NoRepository{}) { *this = other; }

FilmDamage& FilmDamage::operator=(const FilmDamage& other)
{
    if (this == &other) {
        return *this;
    }
    std::scoped_lock lock(mutex_, other.mutex_);
    // Both ways of copying rely on this list: a member left out keeps its default in a copy and
    // its old value after an assignment.
    include = other.include;
    enabled = other.enabled;
    period = other.period;
    length = other.length;
    period_jitter = other.period_jitter;
    amount_jitter = other.amount_jitter;
    freeze = other.freeze;
    opacity = other.opacity;
    chromaticity = other.chromaticity;
    total_amount = other.total_amount;
    damage_types = other.damage_types;
    return *this;
}

std::vector<PatchState> FilmDamage::get_damage_types() const
{
    std::scoped_lock lock(mutex_);
    return damage_types;
}

} // namespace velgrane::states
