#pragma once

#include "assets/image_set.h"
#include "assets/patch_image.h"
#include "state/patch_state.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velgrane {

namespace impl {
struct PatchBundleImpl;
}

// The images of one damage kind, ready for random choice: grouped by pixel count (width x
// height), every group made as long as the largest (at most `max_count`) by repeating its own
// images, and each group shuffled once. Immutable after construction; read from any thread.
class PatchBundle {
public:
    // Images that do not decode are left out.
    PatchBundle(const states::PatchState& state, const assets::image_set& images, std::int32_t kind,
                const std::vector<std::int32_t>& tags, std::uint64_t max_count = 512);

    const states::PatchState& get_state() const;
    std::vector<std::int32_t> get_tags() const;
    // Pixel counts of the groups, ascending.
    std::vector<std::uint64_t> get_sizes() const;
    // Images of the pixel count; 0 when there is no such group.
    std::uint64_t get_count(std::uint64_t size) const;
    // The image at index modulo the group's count; an empty pointer when there is no such group.
    const std::shared_ptr<states::PatchImage>& get_image(std::uint64_t size, std::uint64_t index) const;

private:
    std::shared_ptr<impl::PatchBundleImpl> impl_;
};

} // namespace velgrane
