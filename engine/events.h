/*
 * Plain value types that the store exchanges with its users, with the numeric kinds and statuses
 * of an action. Both enums are unscoped with a 32-bit base, so their values convert implicitly to
 * the integer fields of action_t. A default action has kind 0 and status 0, which match no
 * enumerator.
 */
#pragma once

#include "gpu/core/error.h"

#include <cstdint>
#include <string>

namespace velgrane::benchmark::events {

enum action_kind : std::int32_t {
    processing = 1,
    stop = 2,
    container = 3,
    upload = 4,
    update = 5,
    result_file = 6,
};

enum action_status : std::int32_t {
    request = 1, // for the container and result-file activities: begun
    done = 2,
    cancelled = 3,
    failed = 4,
};

struct action_t {
    std::int32_t status = 0;
    std::int32_t kind = 0;

    // Kind comes first here but status comes first in the struct: action_t{1, 2} is a stop
    // request, and is(stop, request) holds for it.
    bool is(std::int32_t k, std::int32_t s) const { return kind == k && status == s; }
};

struct container_t {
    std::string id;
    std::string library_path;
};

struct device_t {
    std::int32_t index = 0;
};

struct qos_t {
    std::int32_t index = 0;
};

struct progress_t {
    std::string resolution_id;
    float frame_percent = 0;
    float total_percent = 0;
    float fps = 0;
    const void* device = nullptr;
};

struct error_t {
    std::string title;
    std::string detail;
    Error error;
};

struct hardware_update_publish_t {
    std::string id;
    bool published = false;
};

struct qos_level {
    std::string name;
    std::int32_t frames = 0;
};

} // namespace velgrane::benchmark::events
