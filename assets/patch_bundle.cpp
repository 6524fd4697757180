#include "assets/patch_bundle.h"

#include "gpu/texture_input.h"

#include <algorithm>
#include <map>
#include <random>

namespace velgrane {

namespace impl {

struct PatchBundleImpl {
    states::PatchState state;
    std::vector<std::int32_t> tags;
    std::map<std::uint64_t, std::vector<std::shared_ptr<states::PatchImage>>> groups;
    std::vector<std::uint64_t> sizes;
    std::uint64_t max_count = 0;
};

} // namespace impl

PatchBundle::PatchBundle(const states::PatchState& state, const assets::image_set& images, std::int32_t kind,
                         const std::vector<std::int32_t>& tags, std::uint64_t max_count)
    : impl_(std::make_shared<impl::PatchBundleImpl>())
{
    impl::PatchBundleImpl& b = *impl_;
    b.state = state;
    b.tags = tags;
    b.max_count = max_count;
    const std::uint64_t key = state.get_key();

    for (const auto& png : images) {
        // The check decode only has to show that the image decodes and how large it is; 8-bit
        // pixels do that at a quarter of the memory traffic of float ones.
        std::vector<std::uint8_t> pixels;
        std::size_t width = 0, height = 0, channels = 0;
        const Error error =
            TextureInput::decode_image(png, TextureDesc::rgba8uint, pixels, width, height, channels);
        if (error)
            continue; // an image that does not decode takes no place in any group
        auto& group = b.groups[static_cast<std::uint64_t>(height) * width];
        if (group.size() >= b.max_count)
            continue;
        group.push_back(std::make_shared<states::PatchImage>(
            states::PatchImage{key, png, width, height, channels, kind}));
    }

    std::uint64_t largest = 0;
    for (const auto& [size, group] : b.groups)
        largest = std::max<std::uint64_t>(largest, group.size());
    b.max_count = std::min(b.max_count, largest);

    // Shorter groups repeat their own images in set order up to the cap: what further passes
    // over the set would add, without decoding the set again.
    for (auto& [size, group] : b.groups) {
        const std::size_t own = group.size();
        for (std::size_t i = 0; group.size() < b.max_count; ++i)
            group.push_back(group[i % own]);
    }

    std::random_device device;
    for (auto& [size, group] : b.groups) {
        std::mt19937 engine(device());
        std::shuffle(group.begin(), group.end(), engine);
        b.sizes.push_back(size);
    }
}

const states::PatchState& PatchBundle::get_state() const { return impl_->state; }

std::vector<std::int32_t> PatchBundle::get_tags() const { return impl_->tags; }

std::vector<std::uint64_t> PatchBundle::get_sizes() const { return impl_->sizes; }

std::uint64_t PatchBundle::get_count(std::uint64_t size) const
{
    const auto found = impl_->groups.find(size);
    return found == impl_->groups.end() ? 0 : found->second.size();
}

const std::shared_ptr<states::PatchImage>& PatchBundle::get_image(std::uint64_t size, std::uint64_t index) const
{
    static const std::shared_ptr<states::PatchImage> none;
    const auto found = impl_->groups.find(size);
    if (found == impl_->groups.end() || found->second.empty())
        return none;
    return found->second[index % found->second.size()];
}

} // namespace velgrane
