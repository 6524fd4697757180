#include "engine/processor.h"

#include "engine/film_filter.h"
#include "engine/hardware_identity.h"
#include "gpu/device_cache.h"
#include "gpu/filter.h"
#include "gpu/function.h"
#include "gpu/kernel.h"
#include "gpu/texture_holder.h"

#include <algorithm>
#include <stdexcept>

namespace velgrane::benchmark {

namespace {

using clock = std::chrono::steady_clock;

// The synthetic picture the benchmark measures; nested grids up to this level.
constexpr std::int32_t grid_levels = 6;

// A frame's end is read only once the device has finished it: the waiting pass returns when
// the in-order queue has drained. Both backends time their frames this way.
void wait_for_frame(const void* command_queue, const std::shared_ptr<TextureHolder>& frame)
{
    PassKernel(command_queue, frame, frame, true, {}).process();
}

// Sizes the service sends are checked before they reach the device.
void check_fits(const Function& function, const Resolution& resolution)
{
    const Extent limit = function.get_max_texture_size(TextureDesc::type_2d);
    if (resolution.width < 1 || resolution.height < 1 || resolution.width > limit.width
        || resolution.height > limit.height) {
        throw std::runtime_error(plain_error_string("resolution %llux%llu is outside the device's 2D image limit %llux%llu",
            static_cast<unsigned long long>(resolution.width), static_cast<unsigned long long>(resolution.height),
            static_cast<unsigned long long>(limit.width), static_cast<unsigned long long>(limit.height)));
    }
}

// Each resolution keeps an entry of its own: one without an id, or with the id of an earlier
// one, is keyed by its id and its place in the list ("#2" for a second one without an id).
std::string measurement_key(const Hardware& record, const Resolution& resolution, std::size_t k)
{
    std::string key = resolution.id;
    while (key.empty() || record.measurement.contains(key)) {
        key += "#" + std::to_string(k + 1);
    }
    return key;
}

} // namespace

Processor::Processor(const void* device, std::int32_t frames, const State& state, std::vector<Resolution> resolutions)
    : device_(device)
    , command_queue_(gpu_device_cache::instance().get_command_queue(device::get_id(device)))
    , device_name_(device::get_name(device))
    , frames_(frames)
    , processing_state_(state)
    , resolutions_(std::move(resolutions))
{
}

Processor::~Processor()
{
    stop_requested_ = true;
    if (command_queue_ != nullptr) {
        gpu_device_cache::instance().return_command_queue(command_queue_);
    }
}

void Processor::stop()
{
    stop_requested_ = true;
}

void Processor::process()
{
    auto record = std::make_unique<Hardware>();
    record->name = local_hardware_name(device_name_);
    record->id = local_hardware_id(device_name_);

    for (std::size_t k = 0; k < resolutions_.size(); ++k) {
        const Resolution& resolution = resolutions_[k];
        Measurement pending{frames_, std::chrono::milliseconds(failed_duration_ms)};
        bool cancelled = stop_requested_.exchange(false);
        if (!cancelled) {
            try {
                render_resolution(resolution, static_cast<std::int32_t>(k), pending, cancelled);
            } catch (const std::exception& e) {
                pending.count = 0;
                if (on_error) {
                    on_error(Error(400, plain_error_string("GPU device error: %s", e.what())));
                }
            } catch (...) {
                pending.count = 0;
                if (on_error) {
                    on_error(Error(400, "GPU device error: unknown exception"));
                }
            }
        }
        if (cancelled) {
            if (on_cancelled) {
                on_cancelled();
            }
            return;
        }
        record->measurement[measurement_key(*record, resolution, k)] = pending;
    }

    record->is_published = true;
    if (on_finished) {
        on_finished(std::move(record));
    }
}

void Processor::render_resolution(const Resolution& resolution, std::int32_t k, Measurement& pending, bool& cancelled)
{
    if (command_queue_ == nullptr) {
        throw std::runtime_error("no command queue: no device is selected");
    }
    auto grid = std::make_unique<Function>(command_queue_, "kernel_grid", default_wait_until_completed.load(), "");
    check_fits(*grid, resolution);

    TextureDesc desc;
    desc.width = resolution.width;
    desc.height = resolution.height;
    desc.depth = 1;
    desc.channels = 4;
    desc.pixel_format = TextureDesc::rgba16float;
    desc.type = TextureDesc::type_2d;
    desc.mem_flags = TextureDesc::read_write;
    auto source = TextureHolder::Make(command_queue_, desc);
    auto destination = TextureHolder::Make(command_queue_, source->get_desc());
    // However the resolution ends (stopped, failed), nothing it queued may still run: work left
    // on the device at process exit runs while the runtime's compiler is torn down.
    struct Drain {
        const void* queue;
        const std::shared_ptr<TextureHolder>& frame;
        ~Drain()
        {
            try {
                wait_for_frame(queue, frame);
            } catch (...) {
                // The failure that ended the resolution is the one reported.
            }
        }
    } drain{command_queue_, destination};

    grid->execute([&](CommandEncoder& encoder) {
        encoder.set(grid_levels, 0);
        encoder.set(source, 1);
        return CommandEncoder::Size{source->get_width(), source->get_height(), source->get_depth()};
    });

    const auto start = clock::now();
    const bool completed = run_iterations(source, destination, processing_state_,
        [&](std::int32_t i, FrameTime frame) {
            if (on_progress) {
                on_progress(resolution.id, i, i + frames_ * k, frame);
            }
        });
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);

    if (!completed) {
        stop_requested_ = false;
        cancelled = true;
        return;
    }
    // A run shorter than a millisecond still stores a finite rate.
    pending = Measurement{frames_, std::max(elapsed, std::chrono::milliseconds(1))};
}

bool Processor::run_iterations(const std::shared_ptr<TextureHolder>& source,
    const std::shared_ptr<TextureHolder>& destination, const State& state,
    const std::function<void(std::int32_t, FrameTime)>& frame_done)
{
    for (std::int32_t i = 0; i < frames_; ++i) {
        if (stop_requested_) {
            return false;
        }
        const auto frame_start = clock::now();
        {
            const auto film = std::make_shared<processor::Film>(command_queue_, state, false);
            film->set_source(source);
            film->set_destination(destination);
            film->update(state);
            film->process(true);
        }
        wait_for_frame(command_queue_, destination);
        const auto frame = std::chrono::duration_cast<FrameTime>(clock::now() - frame_start);
        frame_done(i, frame);
        if (stop_requested_) {
            return false;
        }
    }
    return true;
}

} // namespace velgrane::benchmark
