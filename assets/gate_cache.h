#pragma once

#include "assets/gate_definitions.h"
#include "gpu/texture_desc.h"
#include "state/overscan.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>

namespace velgrane {

class TextureHolder;

// One gate image fitted to a frame, cut into its four edges: the outer quarters of the width
// at full height (left, right) and the middle half of the width at a quarter of the height
// (top, bottom). The window in the middle is dropped.
struct OverscanSplit {
    TextureDesc desc; // the fitted image the pieces were cut from
    std::shared_ptr<TextureHolder> left;
    std::shared_ptr<TextureHolder> right;
    std::shared_ptr<TextureHolder> top;
    std::shared_ptr<TextureHolder> bottom;
};

// One perforation strip fitted to a frame's height and softened.
struct PerfSplit {
    std::shared_ptr<TextureHolder> texture;
};

namespace impl {

// The gate images of the current format and options as textures fitted to the frames that ask
// for them, built once per queue, frame size and image, and dropped whenever the format or the
// options change. Every request draws an image of the set, never the one of the request before
// (the images of a set are variants of one gate), unless `static_gate` keeps the first gate.
//
// Requests for a shape the format does not have return empty: the frame is drawn without a
// gate. A split that cannot be built (an image that does not decode, a GPU failure) throws and
// is not cached; a split built from options that a reset replaced meanwhile is handed out once
// but not kept.
class gates_cache {
public:
    static std::shared_ptr<gates_cache> make();
    gates_cache() = default;
    gates_cache(const gates_cache&) = delete;
    gates_cache& operator=(const gates_cache&) = delete;

    // Keeps the held format when the new one has the same id; else replaces it and resets.
    void set_bundle(std::shared_ptr<const OverscanBundleDefinition> bundle);
    // Replaces the options and resets unless they equal the held ones.
    void set_options(const states::Overscan& options);

    // Of frame only width and height are read; fit_height fits the image to the frame's height
    // instead of its width times the overscan scale.
    std::shared_ptr<OverscanSplit> next_gate(const void* command_queue, const TextureDesc& frame, bool fit_height);
    std::shared_ptr<PerfSplit> next_perforation(const void* command_queue, const TextureDesc& frame, bool fit_height);

    // The last indices handed out (-1 and 0 after a reset) and the splits held.
    int gate_index() const;
    int perforation_index() const;
    std::size_t gate_count() const;
    std::size_t perforation_count() const;

    // The layer the options select: the shape of `gate_shape_id` (throws when the format has
    // none) or the perforation set of `perforation_mode` (set A for 0, set B otherwise).
    static const OverscanLayerDefinition& shape_layer(
        const OverscanBundleDefinition& bundle, const states::Overscan& options);
    static const OverscanLayerDefinition& perforation_layer(
        const OverscanBundleDefinition& bundle, const states::Overscan& options);
    // Blur radius of the gate defocus for a fitted image of width x height pixels: the mapped
    // defocus at the layer's reference size, scaled down with the image; 0 when it is off.
    static float defocus_radius(const states::Overscan& options, const OverscanLayerDefinition& layer,
        std::uint64_t width, std::uint64_t height);

private:
    struct Key {
        const void* queue;
        std::uint64_t frame_width;
        std::uint64_t frame_height;
        bool fit_height;
        int index;
        std::uint64_t format; // hash_id of the format id
        std::size_t image_bytes;
        int perforation_set; // 0 A, 1 B; 0 for gates
        auto operator<=>(const Key&) const = default;
    };
    // What a request found under the lock: the format and options to build with, the image
    // index, and the generation of the cache at that moment.
    struct Request {
        std::shared_ptr<const OverscanBundleDefinition> bundle;
        states::Overscan options;
        int index = 0;
        std::uint64_t generation = 0;
    };

    void reset();
    std::shared_ptr<OverscanSplit> gate_split(
        const void* command_queue, const TextureDesc& frame, bool fit_height, const Request& request);
    std::shared_ptr<PerfSplit> perforation_split(
        const void* command_queue, const TextureDesc& frame, bool fit_height, const Request& request);

    std::shared_ptr<const OverscanBundleDefinition> bundle_;
    states::Overscan options_;
    std::map<Key, std::shared_ptr<OverscanSplit>> gates_;
    std::map<Key, std::shared_ptr<PerfSplit>> perforations_;
    mutable std::mutex lock_;
    std::shared_ptr<std::uniform_int_distribution<int>> gate_distribution_;
    std::shared_ptr<std::uniform_int_distribution<int>> perforation_distribution_;
    int gate_index_ = -1;
    int perforation_index_ = 0;
    // Counts resets, so a split built across one is not stored.
    std::uint64_t generation_ = 0;
};

// The process-wide cache of the overscan pass, made on first use.
gates_cache& process_gates_cache();

} // namespace impl

} // namespace velgrane
