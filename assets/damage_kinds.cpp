/*
 * Builds three fixed patch states with one helper, which sets the enabled flag, name and id and
 * leaves the other fields at PatchState's defaults.
 */
#include "assets/damage_kinds.h"

namespace velgrane::states {
namespace {

PatchState damage_kind(const char* name, const char* id)
{
    PatchState state;
    state.enabled = true;
    state.name = name;
    state.id = id;
    return state;
}

} // namespace

const PatchState& DustPatch()
{
    static const PatchState state = damage_kind("Dust", "dust");
    return state;
}

const PatchState& HairsPatch()
{
    static const PatchState state = damage_kind("Hairs", "hairs");
    return state;
}

const PatchState& ScratchesPatch()
{
    // Dust and hairs stop at the helper's result; scratches change more fields, inside a lambda so
    // that the static itself can stay const.
    static const PatchState state = [] {
        PatchState s = damage_kind("Scratches", "scratches");
        s.random_warp = false;
        s.random_rotation = false;
        s.amount = {2.0f, 0.0f, 128.0f, 0.0f, 128.0f};
        s.size_balance = {25.0f, 0.0f, 100.0f, 0.0f, 1.0f};
        s.scale = {20.0f, 0.0f, 100.0f, 0.0f, 1.0f};
        return s;
    }();
    return state;
}

} // namespace velgrane::states
