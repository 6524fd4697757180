// The overlay image cache: resolution classes by width, one decode per queue and class, and
// nothing kept for an image that is missing, empty or does not decode.

#include "assets/overlay_image_cache.h"
#include "gpu/device_cache.h"
#include "gpu/texture_holder.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <vector>

namespace velgrane {
namespace {

// A cache over one small PNG in every class but 3.
class small_image_cache : public overlay::image_cache {
public:
    small_image_cache() : image_cache(7)
    {
        // Mat takes rows before columns, so the image is 16 wide and 9 high. The scalar is in BGR
        // order, which makes red 30.
        cv::Mat image(9, 16, CV_8UC4, cv::Scalar(10, 20, 30, 255));
        cv::imencode(".png", image, png_);
        // The entries point into png_ without owning it, so png_ must be filled first and not
        // change afterwards. With no entry for class 3, the tests can ask for a class that has no
        // image.
        images_ = {{0, "small_0", png_.data(), png_.size()}, {1, "small_1", png_.data(), png_.size()},
            {2, "small_2", png_.data(), png_.size()}};
    }
    const std::vector<overlay::image_entry>& get_images() const override { return images_; }
    std::shared_ptr<TextureHolder> get_by_resolution(
        const void* queue, int resolution, const StreamSpace& space) override
    {
        return texture_of_class(queue, resolution, space);
    }

private:
    std::vector<std::uint8_t> png_;
    std::vector<overlay::image_entry> images_;
};

std::shared_ptr<TextureHolder> texture_of_width(std::uint64_t width)
{
    // One row of four floats per pixel. Only the width matters to the class lookup.
    return test::make_image(test::gpu_queue(), width, 1, std::vector<float>(width * 4, 0.0f));
}

TEST(OverlayImageCache, ResolutionClassFollowsTheWidth)
{
    struct Row {
        std::uint64_t width;
        int resolution;
    };
    // The limits are inclusive: 1024 is still class 0 and 4096 still class 1, and one pixel more
    // moves to the next class.
    for (const Row r : {Row{1024, 0}, Row{1025, 1}, Row{4096, 1}, Row{4097, 2}, Row{16, 0}}) {
        EXPECT_EQ(overlay::image_cache::get_resolution_class(r.width), r.resolution) << r.width;
    }
    EXPECT_EQ(overlay::image_cache::get_resolution_class(texture_of_width(1025)), 1);
    // A null texture falls into the lowest class instead of failing.
    EXPECT_EQ(overlay::image_cache::get_resolution_class(nullptr), 0);
}

TEST(OverlayImageCache, OneDecodePerQueueAndClass)
{
    small_image_cache cache;
    const auto first = cache.get_with_stream(test::gpu_queue(), 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get_width(), 16u);
    EXPECT_EQ(first->get_height(), 9u);
    EXPECT_EQ(first->get_command_queue(), test::gpu_queue());
    std::vector<float> pixels = test::read_image(*first);
    ASSERT_EQ(pixels.size(), 16u * 9u * 4u);
    // Red comes first in the texture. The divisor is 256, not 255, and the float comparison is
    // tight enough to tell the two apart.
    EXPECT_FLOAT_EQ(pixels[0], 30.0f / 256.0f); // the PNG holds BGR order as written by OpenCV
    EXPECT_EQ(cache.get_with_stream(test::gpu_queue(), 1), first);
    EXPECT_EQ(cache.size(), 1u);
    // Without a stream, get settles on a class other than 1 here, so it adds a second entry.
    EXPECT_NE(cache.get(test::gpu_queue()), first);
    EXPECT_EQ(cache.size(), 2u);

    auto& devices = gpu_device_cache::instance();
    // A second queue on the default device shows that entries are kept per queue, even for the
    // same class and image.
    const void* other_queue = devices.get_command_queue(device::get_id(devices.get_default_device()));
    ASSERT_TRUE(other_queue);
    const auto other = cache.get_with_stream(other_queue, 1);
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->get_command_queue(), other_queue);
    EXPECT_EQ(cache.size(), 3u);
    devices.return_command_queue(other_queue);
}

TEST(OverlayImageCache, NothingIsKeptForAMissingClassOrImage)
{
    small_image_cache cache;
    EXPECT_FALSE(cache.get_with_stream(test::gpu_queue(), 3));
    // The three calls cover a null pointer with a length, bytes that aren't an image, and a valid
    // pointer with length zero.
    EXPECT_FALSE(cache.get_texture(test::gpu_queue(), 0, nullptr, 10, StreamSpace{}));
    const std::vector<std::uint8_t> junk(64, 0x5a);
    EXPECT_FALSE(cache.get_texture(test::gpu_queue(), 0, junk.data(), junk.size(), StreamSpace{}));
    EXPECT_FALSE(cache.get_texture(test::gpu_queue(), 0, junk.data(), 0, StreamSpace{}));
    // A failed request must not leave an empty entry behind either.
    EXPECT_EQ(cache.size(), 0u);
}

TEST(OverlayImageCache, FalseColourImagesAreTheBuiltInOnes)
{
    auto& gradient = overlay::false_color_gradient_image::instance();
    EXPECT_EQ(gradient.get_cache_id(), 3u);
    EXPECT_EQ(overlay::false_color_scale_image::instance().get_cache_id(), 2u);
    // The gradient has no image for class 3, and the request gives null rather than the next
    // smaller class.
    EXPECT_FALSE(gradient.get_with_stream(test::gpu_queue(), 3));
    const auto texture = gradient.get_with_stream(test::gpu_queue(), 2);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->get_width(), 3840u);
    EXPECT_EQ(texture->get_height(), 2160u);
    // The same pointer again shows that the large image isn't decoded twice.
    EXPECT_EQ(gradient.get_with_stream(test::gpu_queue(), 2), texture);
}

} // namespace
} // namespace velgrane
