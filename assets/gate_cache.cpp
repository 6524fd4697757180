/*
 * Hands out gate and perforation textures made from a bundle's images, picking a random image per
 * call and keeping finished textures for reuse. set_bundle and set_options choose the source and
 * empty the cache through reset, which also prepares the random ranges. next_gate and
 * next_perforation pick under the lock and copy what they need into a request. The split methods
 * then decode, resample and blur with the lock released, and store the result only if no reset
 * came in between.
 */
#include "assets/gate_cache.h"

#include "gpu/command.h"
#include "gpu/fast_blur.h"
#include "gpu/log.h"
#include "gpu/resample_kernel.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_input.h"
#include "gpu/core/string_hash.h"

#include <cmath>
#include <stdexcept>

namespace velgrane::impl {

namespace {

// Radius that softens every perforation strip's edges.
constexpr float perforation_blur_radius = 1.3f;

// The one engine of the gate draws, seeded once per process from the system's random source.
// Caches made for tests draw from it too, so it has a lock of its own.
int draw(std::uniform_int_distribution<int>& distribution)
{
    static std::mutex engine_lock;
    static std::mt19937_64 engine{std::random_device{}()};
    // The next_ methods call this with their cache's lock_ held, so the order is lock_ first, then
    // engine_lock.
    std::lock_guard<std::mutex> guard(engine_lock);
    return distribution(engine);
}

// A load error leaves next_gate or next_perforation as an exception. Nothing is cached then, but
// the index has already moved on.
std::shared_ptr<TextureHolder> decode(const void* command_queue, const std::vector<std::uint8_t>& png)
{
    velgrane::TextureInput input(command_queue, TextureDesc::rgba32float);
    if (const Error error = input.load_from_image(png)) {
        throw std::runtime_error(
            "Gate image does not decode: " + error.message());
    }
    return input.get_texture();
}

// The decoded image resampled to the size its geometry gives for the frame; used as it is when
// it already has that size.
std::shared_ptr<TextureHolder> fit(const std::shared_ptr<TextureHolder>& texture,
    const OverscanBundleDefinition& bundle, const states::Overscan& options, const TextureDesc& frame,
    bool fit_height)
{
    const TextureDesc desc = bundle.geometry.get_texture_desc(options, frame, texture->get_desc(), fit_height);
    if (desc.width == texture->get_width() && desc.height == texture->get_height()) {
        return texture;
    }
    auto fitted = TextureHolder::Make(texture->get_command_queue(), desc);
    ResampleKernel(texture->get_command_queue(), texture, fitted, VLGR_Bilinear, default_wait_until_completed, {})
        .process();
    return fitted;
}

std::uint64_t format_key(const OverscanBundleDefinition& bundle) { return hash_id(bundle.id); }

} // namespace

std::shared_ptr<gates_cache> gates_cache::make() { return std::make_shared<gates_cache>(); }

// One cache for the whole process, made on first use; make() gives separate ones.
gates_cache& process_gates_cache()
{
    static const std::shared_ptr<gates_cache> cache = gates_cache::make();
    return *cache;
}

const OverscanLayerDefinition& gates_cache::shape_layer(
    const OverscanBundleDefinition& bundle, const states::Overscan& options)
{
    return bundle.find_layer(options.gate_shape_id);
}

// Mode 0 means strip a, any other value strip b. The key in perforation_split repeats this choice,
// so change both together.
const OverscanLayerDefinition& gates_cache::perforation_layer(
    const OverscanBundleDefinition& bundle, const states::Overscan& options)
{
    return options.perforation_mode == 0 ? bundle.perforation_a : bundle.perforation_b;
}

// Scales the mapped slider value from the layer's reference size to the texture. With reference
// 1000 and a 2000x1500 texture, s is max(0.5, 0.667) = 0.667, so a mapped value of 2 gives a
// radius of 3.
float gates_cache::defocus_radius(const states::Overscan& options, const OverscanLayerDefinition& layer,
    std::uint64_t width, std::uint64_t height)
{
    // Written as a negated comparison so that NaN also means no blur.
    if (!(options.gate_defocus.value > 0.0f)) {
        return 0.0f;
    }
    const float reference = static_cast<float>(layer.state.reference_size);
    const float s = std::max(reference / static_cast<float>(width), reference / static_cast<float>(height));
    return map_value(options.gate_defocus) / s;
}

void gates_cache::set_bundle(std::shared_ptr<const OverscanBundleDefinition> bundle)
{
    std::lock_guard<std::mutex> guard(lock_);
    // An equal id counts as the same bundle: the old object stays, and with it the textures and
    // last picks.
    if (bundle_ && bundle && hash_id(bundle_->id) == hash_id(bundle->id)) {
        return;
    }
    bundle_ = std::move(bundle);
    reset();
}

void gates_cache::set_options(const states::Overscan& options)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Equal options return early, so repeating the same values does not empty the cache.
    if (options_ == options) {
        return;
    }
    options_ = options;
    reset();
}

// The caller must hold lock_; locking it again here would deadlock. Without a bundle, or when a
// layer lookup throws, the distributions stay null and the next_ methods return null.
void gates_cache::reset()
{
    // Makes requests taken earlier stale, so their results are not stored.
    ++generation_;
    // -1 means no gate was picked yet, so the first draw stands as it is. The perforation index
    // starts at 0, so with several images the first strip is never number 0.
    gate_index_ = -1;
    perforation_index_ = 0;
    gates_.clear();
    perforations_.clear();
    gate_distribution_.reset();
    perforation_distribution_.reset();
    if (!bundle_) {
        return;
    }
    try {
        const auto& shape = shape_layer(*bundle_, options_);
        const auto& perforation = perforation_layer(*bundle_, options_);
        // One empty layer disables both kinds of draw. No images would also give the invalid range
        // 0 to -1.
        if (shape.images->empty() || perforation.images->empty()) {
            return;
        }
        gate_distribution_ = std::make_shared<std::uniform_int_distribution<int>>(
            0, static_cast<int>(shape.images->size()) - 1);
        perforation_distribution_ = std::make_shared<std::uniform_int_distribution<int>>(
            0, static_cast<int>(perforation.images->size()) - 1);
    } catch (const std::runtime_error& error) {
        log_message(0, "GateCache exception: %s", error.what());
    }
}

std::shared_ptr<OverscanSplit> gates_cache::next_gate(
    const void* command_queue, const TextureDesc& frame, bool fit_height)
{
    Request request;
    {
        // The pick and the state it belongs to are copied in one locked step, so a later reset
        // cannot mix them.
        std::lock_guard<std::mutex> guard(lock_);
        if (!gate_distribution_) {
            return {};
        }
        const int n = gate_distribution_->max() + 1;
        int pick = draw(*gate_distribution_);
        // A repeat moves on to the next image and wraps: with n = 4 and last gate 3, drawing 3
        // gives 0. A single image has to repeat.
        if (pick == gate_index_) {
            pick = (gate_index_ + 1) % n;
        }
        // A static gate keeps its first pick until the next reset.
        if (!(options_.static_gate && gate_index_ >= 0)) {
            gate_index_ = pick;
        }
        request = Request{bundle_, options_, gate_index_, generation_};
    }
    return gate_split(command_queue, frame, fit_height, request);
}

std::shared_ptr<PerfSplit> gates_cache::next_perforation(
    const void* command_queue, const TextureDesc& frame, bool fit_height)
{
    Request request;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!perforation_distribution_) {
            return {};
        }
        const int m = perforation_distribution_->max() + 1;
        int pick = draw(*perforation_distribution_);
        // Same rule as for gates, but static_gate does not hold the strips still.
        if (pick == perforation_index_) {
            pick = (perforation_index_ + 1) % m;
        }
        perforation_index_ = pick;
        request = Request{bundle_, options_, pick, generation_};
    }
    return perforation_split(command_queue, frame, fit_height, request);
}

std::shared_ptr<OverscanSplit> gates_cache::gate_split(
    const void* command_queue, const TextureDesc& frame, bool fit_height, const Request& request)
{
    if (!request.bundle) {
        return {};
    }
    const auto& layer = shape_layer(*request.bundle, request.options);
    if (request.index < 0 || static_cast<std::size_t>(request.index) >= layer.images->size()) {
        return {};
    }
    const auto& png = (*layer.images)[static_cast<std::size_t>(request.index)];
    if (png.empty()) {
        return {};
    }
    // Flip, defocus and gate shape are not part of the key; it relies on set_options clearing the
    // map when they change.
    const Key key{command_queue, frame.width, frame.height, fit_height, request.index,
        format_key(*request.bundle), png.size(), 0};
    {
        // The lock is not kept during the work below, so two threads may both build the same
        // split; the later one replaces the earlier in the map.
        std::lock_guard<std::mutex> guard(lock_);
        if (const auto found = gates_.find(key); found != gates_.end()) {
            return found->second;
        }
    }

    auto texture = fit(decode(command_queue, png), *request.bundle, request.options, frame, fit_height);
    if (request.options.flip) {
        texture = TextureHolder::Flip(texture, flip_horizontal);
    }
    // Uses the fitted size, because the blur runs on the resampled texture. Blurring before the
    // cuts lets each piece take in pixels from beyond its edge.
    const float radius = defocus_radius(request.options, layer, texture->get_width(), texture->get_height());
    if (radius > 0.0f) {
        FastBlur(texture->get_command_queue(), texture, texture, radius, FastBlur::bspline,
            default_wait_until_completed, {})
            .process();
    }
    const TextureDesc desc = texture->get_desc();
    const float width = static_cast<float>(desc.width);
    // Puts the three-quarter cut on a whole pixel: width 1002 gives 751.5, floored to 751, so f is
    // 751/1002. All four pieces depend on f, so change them together.
    const float f = std::floor(0.75f * width) / width;
    auto split = std::make_shared<OverscanSplit>();
    split->desc = desc;
    split->left = TextureHolder::Crop(texture, 0.0f, f, 0.0f, 0.0f);
    split->right = TextureHolder::Crop(texture, f, 0.0f, 0.0f, 0.0f);
    split->top = TextureHolder::Crop(texture, 1.0f - f, 1.0f - f, 0.0f, 0.75f);
    split->bottom = TextureHolder::Crop(texture, 1.0f - f, 1.0f - f, 0.75f, 0.0f);

    std::lock_guard<std::mutex> guard(lock_);
    // After a reset the split belongs to old settings: its caller still gets it, but later calls
    // must not find it.
    if (request.generation != generation_) {
        return split;
    }
    gates_[key] = split;
    return split;
}

std::shared_ptr<PerfSplit> gates_cache::perforation_split(
    const void* command_queue, const TextureDesc& frame, bool fit_height, const Request& request)
{
    if (!request.bundle) {
        return {};
    }
    const auto& layer = perforation_layer(*request.bundle, request.options);
    if (request.index < 0 || static_cast<std::size_t>(request.index) >= layer.images->size()) {
        return {};
    }
    const auto& png = (*layer.images)[static_cast<std::size_t>(request.index)];
    if (png.empty()) {
        return {};
    }
    // The last field keeps strips a and b apart, since both share this map.
    const Key key{command_queue, frame.width, frame.height, fit_height, request.index,
        format_key(*request.bundle), png.size(), request.options.perforation_mode == 0 ? 0 : 1};
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (const auto found = perforations_.find(key); found != perforations_.end()) {
            return found->second;
        }
    }

    auto split = std::make_shared<PerfSplit>();
    split->texture = fit(decode(command_queue, png), *request.bundle, request.options, frame, fit_height);
    // The strip was decoded for this call, so blurring in place changes no cached texture.
    FastBlur(split->texture->get_command_queue(), split->texture, split->texture, perforation_blur_radius,
        FastBlur::gaussian, default_wait_until_completed, {})
        .process();

    std::lock_guard<std::mutex> guard(lock_);
    if (request.generation != generation_) {
        return split;
    }
    perforations_[key] = split;
    return split;
}

// The last gate picked, or -1 if none was since the last reset.
int gates_cache::gate_index() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return gate_index_;
}

// Also 0 right after a reset, so 0 does not prove that a strip was picked.
int gates_cache::perforation_index() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return perforation_index_;
}

// Counts finished splits in the cache, not the images to pick from.
std::size_t gates_cache::gate_count() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return gates_.size();
}

std::size_t gates_cache::perforation_count() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return perforations_.size();
}

} // namespace velgrane::impl
