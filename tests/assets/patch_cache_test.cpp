// The patch caches: textures per queue, image and index; remembered indices and records per
// damage kind, slot and the three sliders that give new random choices.

#include "assets/patch_cache.h"
#include "gpu/device_cache.h"
#include "gpu/texture_holder.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cstring>
#include <vector>

namespace velgrane {
namespace {

using impl::patch_cache;
using impl::patch_params_cache;

// Gives every test the same starting settings. Sliders stay at the defaults of PatchState, so a
// test changes just the one it is about.
states::PatchState layer()
{
    states::PatchState s;
    s.enabled = true;
    s.id = "dust";
    return s;
}

patch_params_t record(float marker)
{
    // The value-initialisation zeroes the fields that are not set below. The marker goes into both
    // position and opacity, so a test can tell which record came back.
    patch_params_t p{};
    p.position = {marker, 0.5f};
    p.opacity = marker;
    p.inverse = 1u;
    return p;
}

TEST(PatchParamsCache, RemembersTheFirstIndexPerSlotAndSliderSetting)
{
    patch_params_cache cache;
    states::PatchState s = layer();
    // The first call for slot 3 stores 7, and the next call offers 2 but still gets 7. Slot 4 has
    // a key of its own and so takes the 2.
    EXPECT_EQ(cache.get_index(7, s, 3), 7u);
    EXPECT_EQ(cache.get_index(2, s, 3), 7u);
    EXPECT_EQ(cache.get_index(2, s, 4), 2u);
    s.scale.value = 60.0f;
    EXPECT_EQ(cache.get_index(2, s, 3), 2u);
    // The fraction of a slider does not count: 60.9 finds the entry made at 60.0, so the offered 5
    // is ignored.
    s.scale.value = 60.9f;
    EXPECT_EQ(cache.get_index(5, s, 3), 2u);
    // Amount, opacity and chromaticity are not part of the key. This state therefore meets the
    // very first entry of slot 3 and gets 7 instead of 9.
    states::PatchState other_sliders = layer();
    other_sliders.amount.value = 90.0f;
    other_sliders.opacity.value = 10.0f;
    other_sliders.chromaticity.value = 0.0f;
    EXPECT_EQ(cache.get_index(9, other_sliders, 3), 7u);
    // The unary plus turns each lambda into a plain function pointer; without it the three would
    // have different types and could not share one braced list.
    for (const auto change : {+[](states::PatchState& p) { p.size_balance.value = 40.0f; },
             +[](states::PatchState& p) { p.negative_balance.value = 10.0f; },
             +[](states::PatchState& p) { p.id = "hairs"; }}) {
        // Each change starts from a fresh layer, so a returned 11 proves that this one field alone
        // made a new key.
        states::PatchState changed = layer();
        change(changed);
        EXPECT_EQ(cache.get_index(11, changed, 3), 11u);
    }
}

// Keys that a weighted sum would merge stay apart: (slot + 1, no negatives) and (slot,
// negative balance 100); size balance 10 and negative balance 1.
TEST(PatchParamsCache, KeysOfDifferentSettingsNeverMeet)
{
    states::PatchState a = layer();
    states::PatchState b = layer();
    b.negative_balance.value = 100.0f;
    // If a slot weighed 100 in a sum, slot 1 with balance 0 and slot 0 with balance 100 would both
    // give 100.
    EXPECT_NE(patch_params_cache::key(a, 1), patch_params_cache::key(b, 0));
    a.size_balance.value = 10.0f;
    b.size_balance.value = 0.0f;
    b.negative_balance.value = 1.0f;
    EXPECT_NE(patch_params_cache::key(a, 0), patch_params_cache::key(b, 0));
    states::PatchState c = layer();
    states::PatchState d = layer();
    c.scale.value = 50.0f;
    d.scale.value = 50.9f;
    EXPECT_EQ(patch_params_cache::key(c, 2), patch_params_cache::key(d, 2));
}

TEST(PatchParamsCache, GivesBackTheFirstRecordOfTheSlot)
{
    patch_params_cache cache;
    const states::PatchState s = layer();
    const patch_params_t& first = cache.get_params(record(0.25f), s, 0);
    // The second record is dropped: the call returns a reference to the stored one, so the
    // addresses match and the marker is still 0.25.
    const patch_params_t& again = cache.get_params(record(0.75f), s, 0);
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(again.opacity, 0.25f);
    EXPECT_EQ(again.position.x, 0.25f);
    EXPECT_EQ(cache.get_params(record(0.75f), s, 1).opacity, 0.75f);
    // Slot 1 was added after this reference was taken. The cache has to keep its records in place
    // when it grows, or the reference would dangle.
    EXPECT_EQ(first.opacity, 0.25f);
}

std::shared_ptr<states::PatchImage> patch_image(int value)
{
    // OpenCV takes rows before columns, so this is 16 wide and 8 high, matching the width and
    // height set below.
    cv::Mat image(8, 16, CV_8UC3, cv::Scalar(value, value, value));
    auto patch = std::make_shared<states::PatchImage>();
    cv::imencode(".png", image, patch->bytes);
    patch->bundle_key = 0x1c997666f511dce5ull;
    patch->width = 16;
    patch->height = 8;
    patch->channels = 4;
    return patch;
}

TEST(PatchCache, OneTexturePerQueueImageAndIndex)
{
    patch_cache cache;
    const auto image = patch_image(128);
    const auto first = cache.get(test::gpu_queue(), image, 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get_width(), 16u);
    EXPECT_EQ(first->get_height(), 8u);
    EXPECT_EQ(first->get_pixel_format(), TextureDesc::rgba32float);
    const std::vector<float> pixels = test::read_image(*first);
    ASSERT_FALSE(pixels.empty());
    // The grey value 128 reads back as 128 / 256 = 0.5. Dividing by 255 would give about 0.502 and
    // fail.
    EXPECT_FLOAT_EQ(pixels[0], 0.5f);
    EXPECT_EQ(cache.get(test::gpu_queue(), image, 3), first);
    // This is a new PatchImage object with equal contents. It finds the same texture, so images
    // are not told apart by their address.
    EXPECT_EQ(cache.get(test::gpu_queue(), patch_image(128), 3), first);
    const auto other_index = cache.get(test::gpu_queue(), image, 4);
    ASSERT_TRUE(other_index);
    EXPECT_NE(other_index, first);

    auto& devices = gpu_device_cache::instance();
    // A second queue on the default device: the device is the same, yet the texture has to be a
    // separate one that belongs to this queue.
    const void* other_queue = devices.get_command_queue(device::get_id(devices.get_default_device()));
    ASSERT_TRUE(other_queue);
    const auto other = cache.get(other_queue, image, 3);
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->get_command_queue(), other_queue);
    // The three are index 3 and index 4 on the test queue and index 3 on the other queue. The
    // repeated requests added nothing.
    EXPECT_EQ(cache.size(), 3u);
    devices.return_command_queue(other_queue);
}

TEST(PatchCache, NothingForAMissingEmptyOrUndecodableImage)
{
    patch_cache cache;
    EXPECT_FALSE(cache.get(test::gpu_queue(), nullptr, 0));
    auto empty = patch_image(10);
    empty->bytes.clear();
    EXPECT_FALSE(cache.get(test::gpu_queue(), empty, 0));
    auto junk = patch_image(10);
    // The length stays as it was but the PNG signature is overwritten, so this case reaches the
    // decoder and fails there, unlike the empty one.
    std::memset(junk->bytes.data(), 0x5a, junk->bytes.size());
    EXPECT_FALSE(cache.get(test::gpu_queue(), junk, 0));
    // A failed request leaves no entry behind, not even an empty one.
    EXPECT_EQ(cache.size(), 0u);
}

} // namespace
} // namespace velgrane
