/*
 * Puts choices into the store for later use: start_processing reads the device, the frame level
 * and the state when it builds a processor, so a change made during a run takes effect with the
 * next one.
 */
#include "engine/benchmark_store.h"

namespace velgrane::benchmark {

void state::set_state(const State& value)
{
    std::lock_guard lock(store_mutex);
    processing_state = value;
}

// Positions outside the list are ignored: the start handler indexes with them.
void state::set_device(const device_t& value)
{
    std::lock_guard lock(store_mutex);
    // With two devices, 0 and 1 pass; -1 and 2 keep the earlier selection.
    if (value.index < 0 || static_cast<std::size_t>(value.index) >= devices.size()) {
        return;
    }
    selected_device = devices[static_cast<std::size_t>(value.index)];
    selected_index = value.index;
}

void state::set_qos(const qos_t& value)
{
    if (value.index < 0 || static_cast<std::size_t>(value.index) >= qos_levels.size()) {
        return;
    }
    std::lock_guard lock(store_mutex);
    qos_index = value.index;
}

void state::set_hardware_id(const std::string& value)
{
    std::lock_guard lock(store_mutex);
    if (current_hardware) {
        // on_finished puts this same object into hardware_list, so that entry changes too.
        current_hardware->id = value;
    }
}

void state::set_hardware_name(const std::string& value)
{
    std::lock_guard lock(store_mutex);
    if (current_hardware) {
        current_hardware->name = value;
    }
}

void state::set_published(bool value)
{
    is_published = value;
}

} // namespace velgrane::benchmark
