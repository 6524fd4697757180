#pragma once

#include "gpu/core/error.h"
#include "network/records/hardware.h"
#include "network/records/resolution.h"
#include "state/state.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velgrane {

class TextureHolder;

namespace benchmark {

// The timed benchmark of one run on one device: for every resolution a synthetic picture goes
// through a freshly made frame filter once per frame. Everything runs on the thread that
// calls process; another thread may only call stop.
class Processor {
public:
    // Frame durations are steady-clock microseconds, so that sub-millisecond frames still
    // give a rate.
    using FrameTime = std::chrono::microseconds;

    // (resolution id, frame index, frame index over the whole run, frame duration)
    std::function<void(const std::string&, std::int32_t, std::int32_t, FrameTime)> on_progress;
    std::function<void(std::unique_ptr<Hardware>)> on_finished;
    std::function<void()> on_cancelled;
    std::function<void(const Error&)> on_error;

    // A failed resolution's measurement.
    static constexpr std::int64_t failed_duration_ms = 10000000;

    Processor(const void* device, std::int32_t frames, const State& state, std::vector<Resolution> resolutions);
    ~Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    void process();

    // False when a stop request ended the frames early.
    bool run_iterations(const std::shared_ptr<TextureHolder>& source,
        const std::shared_ptr<TextureHolder>& destination, const State& state,
        const std::function<void(std::int32_t, FrameTime)>& frame_done);

    void stop();

    const std::string& get_device_name() const { return device_name_; }

private:
    void render_resolution(const Resolution& resolution, std::int32_t k, Measurement& pending, bool& cancelled);

    const void* device_;
    const void* command_queue_ = nullptr;
    std::string device_name_;
    std::int32_t frames_;
    State processing_state_;
    std::atomic<bool> stop_requested_{false};
    std::vector<Resolution> resolutions_;
};

} // namespace benchmark
} // namespace velgrane
