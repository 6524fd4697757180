#pragma once

#include "engine/benchmark_store.h"

#include <mutex>

namespace velgrane::benchmark {

// Stands in for the container handler and the service chains, which fill these members in the
// program, and reaches the handlers without their subscriptions.
struct store_test_access {
    static bool is_shut_down(const state& s) { return s.shut_down; }
    static void set_devices(state& s, std::vector<const void*> devices, const void* selected, std::int32_t index)
    {
        std::lock_guard lock(s.store_mutex);
        s.devices = std::move(devices);
        s.selected_device = selected;
        s.selected_index = index;
    }
    static void set_resolutions(state& s, std::vector<Resolution> resolutions)
    {
        std::lock_guard lock(s.store_mutex);
        s.resolutions = std::move(resolutions);
    }
    static void set_hardware_list(state& s, state::hardware_list_t list)
    {
        std::lock_guard lock(s.store_mutex);
        s.hardware_list = std::move(list);
    }
    static state::hardware_list_t hardware_list(state& s)
    {
        std::lock_guard lock(s.store_mutex);
        return s.hardware_list;
    }
    static void set_current(state& s, std::shared_ptr<Hardware> hardware)
    {
        std::lock_guard lock(s.store_mutex);
        s.current_hardware = std::move(hardware);
    }
    static void set_processing_state(state& s, State value)
    {
        std::lock_guard lock(s.store_mutex);
        s.processing_state = std::move(value);
    }
    static State processing_state(state& s)
    {
        std::lock_guard lock(s.store_mutex);
        return s.processing_state;
    }
    static const void* selected_device(state& s)
    {
        std::lock_guard lock(s.store_mutex);
        return s.selected_device;
    }
    static std::int32_t device_index(state& s) { return s.device_index; }

    // The two halves of a stop request: its acceptance on the pushing thread, and the handler
    // that its worker runs, maybe much later.
    static bool accept_stop(state& s) { return s.accept_stop({state::action_status::request, state::action_kind::stop}); }
    static void stop_processing(state& s) { s.stop_processing(); }

    static void set_device(state& s, std::int32_t index) { s.set_device({index}); }
    static void set_qos(state& s, std::int32_t index) { s.set_qos({index}); }
    static void set_hardware_id(state& s, const std::string& id) { s.set_hardware_id(id); }
    static void set_hardware_name(state& s, const std::string& name) { s.set_hardware_name(name); }
};

} // namespace velgrane::benchmark
