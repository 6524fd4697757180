/*
 * Checks how the film and camera profile caches turn the payloads of a LUT file into GPU textures
 * and share the result. A request is looked up by queue, path, stream space and mode; on a miss
 * the file is loaded, its images are decoded and a transform is made for each. The two caches
 * differ on an image that does not decode: film returns nothing and tries again next time, camera
 * keeps a profile without a transform. Cube contents are judged by identity_error, which samples
 * the texture through look_up.
 */
#include "src/camera/camera_profile_cache.h"
#include "src/film/film_profile_cache.h"

#include "gpu/device_cache.h"
#include "gpu/texture_holder.h"
#include "tests/film/support/lut_fixtures.h"
#include "tests/film/support/read_log.h"
#include "tests/gpu/support/gpu_test.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <array>
#include <cmath>
#include <filesystem>

namespace velgrane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Colour = std::array<float, 3>;

// The cube looked up at a colour by trilinear interpolation between its grid points.
Colour look_up(const std::vector<float>& cube, std::size_t n, const Colour& colour)
{
    std::array<std::size_t, 3> low{};
    std::array<float, 3> frac{};
    for (int c = 0; c < 3; ++c) {
        const float at = colour[c] * static_cast<float>(n - 1);
        // Capped at n - 2 so that the upper neighbour stays inside the cube. With n = 16, a
        // channel of 0.5 lands at 7.5, giving low 7 and fraction 0.5; a channel of 1.0 lands at
        // 15, giving low 14 and fraction 1.0. The cube needs at least 2 points a side.
        low[c] = std::min(static_cast<std::size_t>(at), n - 2);
        frac[c] = at - static_cast<float>(low[c]);
    }
    Colour out{};
    // The three bits of corner choose the lower or upper grid point per channel: corner 5 takes
    // the upper one for channels 0 and 2. The eight weights add up to 1.
    for (int corner = 0; corner < 8; ++corner) {
        float weight = 1.0f;
        std::array<std::size_t, 3> p{};
        for (int c = 0; c < 3; ++c) {
            const bool high = (corner >> c) & 1;
            p[c] = low[c] + (high ? 1 : 0);
            weight *= high ? frac[c] : 1.0f - frac[c];
        }
        // Channel 0 runs fastest and channel 2 slowest, with four floats per point. For n = 16 and
        // p = {1, 2, 3} the index is ((3 * 16 + 2) * 16 + 1) * 4 = 3204. The fourth float is not
        // used.
        const std::size_t at = ((p[2] * n + p[1]) * n + p[0]) * 4;
        for (int c = 0; c < 3; ++c) {
            out[c] += weight * cube[at + c];
        }
    }
    return out;
}

// The largest distance of the LUT from the identity at colours between its grid points.
float identity_error(const CLutTransform& lut)
{
    EXPECT_EQ(lut.get_lut_type(), CLut::lut_3d);
    const auto& texture = lut.get_texture();
    EXPECT_TRUE(texture);
    // A fatal assertion cannot be used in a function that returns a value, so this returns an
    // error far above the 1e-3 the callers accept.
    if (!texture) {
        return 1.0f;
    }
    std::vector<float> cube;
    EXPECT_FALSE(texture->get_contents(cube));
    const std::size_t n = lut.get_lut_size();
    EXPECT_EQ(cube.size(), n * n * n * 4);
    // Four floats per pixel, of which the first three are the colour. The fixed seed gives the
    // same colours on every run.
    const std::vector<float> colours = test::random_pixels(300, 7);
    float worst = 0.0f;
    for (std::size_t i = 0; i < 300; ++i) {
        const Colour colour{colours[4 * i], colours[4 * i + 1], colours[4 * i + 2]};
        const Colour found = look_up(cube, n, colour);
        for (int c = 0; c < 3; ++c) {
            worst = std::max(worst, std::abs(found[c] - colour[c]));
        }
    }
    return worst;
}

const void* second_queue()
{
    // Static, so repeated calls give the same queue and a second request on it can be expected to
    // hit the cache.
    static const void* queue = gpu_device_cache::instance().get_command_queue(
        device::get_id(gpu_device_cache::instance().get_default_device()));
    EXPECT_NE(queue, nullptr);
    // If both were one queue, the tests of separate profiles per queue would prove nothing.
    EXPECT_NE(queue, test::gpu_queue());
    return queue;
}

Bytes not_an_image() { return test::pseudo_random_bytes(300, 11); }

// A LUT image wider than the device's largest 2D image: it decodes, but no texture can hold it.
Bytes too_wide_image()
{
    std::vector<std::uint8_t> png;
    cv::imencode(".png", cv::Mat(2, 16400, CV_8UC4, cv::Scalar(1, 2, 3, 4)), png);
    return png;
}

// Each test gets new caches, so size() counts only the profiles that test has made.
class ProfileCacheTest : public ::testing::Test {
protected:
    test::TempDir folder;
    std::string cache_folder = folder / "cache";
    StreamSpace space;
    FilmProfileCache film;
    CameraProfileCache camera;

    void SetUp() override { std::filesystem::create_directories(cache_folder); }

    // The key is the one the file is enciphered with. The getters below always ask with
    // lut_test_key, so passing another key here produces a file they cannot decipher.
    std::string write(const std::string& name, test::LutKind kind, std::vector<Bytes> payloads,
                      const std::vector<std::uint8_t>& key = test::lut_test_key())
    {
        test::LutFile file;
        file.kind = kind;
        file.payloads = std::move(payloads);
        file.key = key;
        const std::string path = folder / name;
        test::write_lut_file(path, file);
        return path;
    }

    std::shared_ptr<FilmProfile> get_film(const std::string& path, const void* queue = test::gpu_queue(),
                                          std::int32_t mode = 0)
    {
        return film.get(queue, path, cache_folder, test::lut_test_key(), space, mode);
    }
    std::shared_ptr<CameraProfile> get_camera(const std::string& path, const void* queue = test::gpu_queue())
    {
        return camera.get(queue, path, cache_folder, test::lut_test_key(), space, 2);
    }
};

TEST_F(ProfileCacheTest, AFilmProfileOfIdentityPayloadsIsAnIdentityCubeInEachSlot)
{
    const Bytes identity = test::identity_lut_png(4);
    const auto profile = get_film(write("id.mlut", test::LutKind::mlut, {identity, identity, identity}));
    ASSERT_TRUE(profile);
    for (std::size_t slot = 0; slot < 3; ++slot) {
        ASSERT_TRUE(profile->get_transform(slot)) << slot;
        EXPECT_EQ(profile->get_transform(slot)->get_lut_size(), 16u);
        EXPECT_LT(identity_error(*profile->get_transform(slot)), 1e-3f) << slot;
    }
    // Slots 0 to 3 exist whatever the number of payloads, and one without a payload is empty.
    // Index 4 is out of range and throws.
    EXPECT_FALSE(profile->get_transform(3));
    EXPECT_THROW(profile->get_transform(4), std::out_of_range);
    EXPECT_EQ(profile->get_command_queue(), test::gpu_queue());
}

TEST_F(ProfileCacheTest, FramesOnOneQueueShareTheProfileAndEachQueueHasItsOwn)
{
    const Bytes identity = test::identity_lut_png(2);
    const std::string path = write("id.mlut", test::LutKind::mlut, {identity, identity, identity});
    test::ReadLog reads;
    const auto first = get_film(path);
    ASSERT_TRUE(first);
    // Drops the reads of the first request, so that the check below sees only what the second one
    // opens.
    reads.take();

    const auto second = get_film(path);
    // Compares the shared pointers, so it must be the same object and not an equal copy.
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->get_transform(0)->get_texture(), first->get_transform(0)->get_texture());
    EXPECT_TRUE(reads.take().empty()) << "a later frame reads no file";

    const auto other = get_film(path, second_queue());
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    for (std::size_t slot = 0; slot < 3; ++slot) {
        EXPECT_NE(other->get_transform(slot)->get_texture(), first->get_transform(slot)->get_texture());
        EXPECT_EQ(other->get_transform(slot)->get_texture()->get_command_queue(), second_queue());
    }
    EXPECT_EQ(get_film(path, second_queue()), other);
    // One profile per queue; the repeated requests added none.
    EXPECT_EQ(film.size(), 2u);

    // The space and the mode are part of the key, compared in full.
    StreamSpace camera_space;
    camera_space.type = StreamSpaceType::Camera;
    EXPECT_NE(film.get(test::gpu_queue(), path, cache_folder, test::lut_test_key(), camera_space, 0), first);
    EXPECT_NE(get_film(path, test::gpu_queue(), 1), first);
    // The two from before, one for the camera space and one for mode 1.
    EXPECT_EQ(film.size(), 4u);

    const auto camera_profile = get_camera(write("id.clut", test::LutKind::clut, {identity}));
    ASSERT_TRUE(camera_profile);
    EXPECT_EQ(get_camera(folder / "id.clut"), camera_profile);
    const auto camera_other = get_camera(folder / "id.clut", second_queue());
    ASSERT_TRUE(camera_other);
    EXPECT_NE(camera_other->get_transform()->get_texture(), camera_profile->get_transform()->get_texture());
    EXPECT_EQ(camera.size(), 2u);
}

// Unlike a film profile with its slots, a camera profile has a single transform. Mode 2 is what
// get_camera passes in.
TEST_F(ProfileCacheTest, ACameraProfileOfAnIdentityPayloadIsAnIdentityCube)
{
    const auto profile = get_camera(write("id.clut", test::LutKind::clut, {test::identity_lut_png(4)}));
    ASSERT_TRUE(profile);
    ASSERT_TRUE(profile->get_transform());
    EXPECT_LT(identity_error(*profile->get_transform()), 1e-3f);
    EXPECT_EQ(profile->get_profile_mode(), 2);
}

// Fewer than three payloads is no error; the slots are filled from 0 upwards.
TEST_F(ProfileCacheTest, AFilmProfileHasTheSlotsOfItsPayloads)
{
    const Bytes identity = test::identity_lut_png(2);
    const auto profile = get_film(write("two.mlut", test::LutKind::mlut, {identity, identity}));
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->get_transform(0));
    EXPECT_TRUE(profile->get_transform(1));
    EXPECT_FALSE(profile->get_transform(2));
    EXPECT_FALSE(profile->get_transform(3));
}

TEST_F(ProfileCacheTest, NoPathOrAMissingFileGivesNothing)
{
    test::ReadLog reads;
    EXPECT_FALSE(get_film(""));
    EXPECT_FALSE(get_film(folder / "missing.mlut"));
    EXPECT_FALSE(get_camera(""));
    EXPECT_FALSE(get_camera(folder / "missing.clut"));
    EXPECT_TRUE(reads.take().empty()) << "no file is opened";
    EXPECT_EQ(film.size() + camera.size(), 0u);

    // A file the reader refuses is not kept either.
    test::write_bytes(folder / "bad.mlut", {'x'});
    EXPECT_FALSE(get_film(folder / "bad.mlut"));
    EXPECT_EQ(film.size(), 0u);
}

TEST_F(ProfileCacheTest, AnUndecodableImageIsRetriedForFilmAndKeptWithoutATransformForCamera)
{
    const Bytes identity = test::identity_lut_png(2);
    // A single bad image among three is enough to refuse the whole film profile.
    const std::string mlut = write("bad.mlut", test::LutKind::mlut, {identity, not_an_image(), identity});
    test::ReadLog reads;
    // An empty cache folder keeps the payloads off the disk. With one, the second request could be
    // served from the cached payload files, and the log would not show the source being read
    // again.
    EXPECT_FALSE(film.get(test::gpu_queue(), mlut, {}, test::lut_test_key(), space, 0));
    EXPECT_TRUE(test::contains(reads.take(), mlut));
    EXPECT_FALSE(film.get(test::gpu_queue(), mlut, {}, test::lut_test_key(), space, 0));
    EXPECT_TRUE(test::contains(reads.take(), mlut)) << "the next request reads the file again";
    EXPECT_EQ(film.size(), 0u);

    const std::string clut = write("bad.clut", test::LutKind::clut, {not_an_image()});
    const auto profile = camera.get(test::gpu_queue(), clut, {}, test::lut_test_key(), space, 2);
    ASSERT_TRUE(profile);
    EXPECT_FALSE(profile->get_transform());
    reads.take();
    // The same pointer and no file read: the profile without a transform is held like a good one.
    EXPECT_EQ(camera.get(test::gpu_queue(), clut, {}, test::lut_test_key(), space, 2), profile);
    EXPECT_TRUE(reads.take().empty());
}

// Loading with the wrong key succeeds but gives empty payloads, so the failure appears only at
// decoding. Each cache then treats it as it does an image that cannot be decoded.
TEST_F(ProfileCacheTest, AWrongKeyShowsWhenTheImagesAreDecoded)
{
    const Bytes identity = test::identity_lut_png(2);
    const auto wrong = test::wrong_lut_test_key();
    const std::string mlut = write("wrong.mlut", test::LutKind::mlut, {identity, identity, identity}, wrong);
    EXPECT_FALSE(get_film(mlut));
    EXPECT_EQ(film.size(), 0u);

    const std::string clut = write("wrong.clut", test::LutKind::clut, {identity}, wrong);
    const auto profile = get_camera(clut);
    ASSERT_TRUE(profile);
    EXPECT_FALSE(profile->get_transform());
    EXPECT_TRUE(std::filesystem::is_empty(cache_folder));
}

TEST_F(ProfileCacheTest, AGpuFailureWhileTheTexturesAreMadeReachesTheCaller)
{
    const std::string mlut = write("wide.mlut", test::LutKind::mlut, {too_wide_image()});
    // A texture that cannot be made is thrown to the caller, not returned as an empty profile as
    // with a bad file, and nothing is kept.
    EXPECT_THROW(get_film(mlut), std::runtime_error);
    EXPECT_EQ(film.size(), 0u);
    const std::string clut = write("wide.clut", test::LutKind::clut, {too_wide_image()});
    EXPECT_THROW(get_camera(clut), std::runtime_error);
    EXPECT_EQ(camera.size(), 0u);

    // The lock was released on the way out.
    const Bytes identity = test::identity_lut_png(2);
    // Goes to the same film cache that threw above; with its lock still held this request could
    // not finish.
    EXPECT_TRUE(get_film(write("ok.mlut", test::LutKind::mlut, {identity})));
}

TEST_F(ProfileCacheTest, AReferenceIsJoinedBelowItsContainerAndRefusedWhenItLeavesIt)
{
    const Bytes identity = test::identity_lut_png(2);
    std::filesystem::create_directories(folder / "container/LUTs/film");
    write("container/LUTs/film/a.mlut", test::LutKind::mlut, {identity});
    // This file really exists, so the refusals below come from where it lies and not from its
    // absence.
    write("outside.mlut", test::LutKind::mlut, {identity});
    states::CLutFile file;
    file.storage_dir_path = folder / "container";
    file.cache_dir_path = cache_folder;
    // The leading slash does not make this an absolute path; it is still joined below
    // storage_dir_path.
    file.local_path = "/LUTs/film/a.mlut";
    const auto inside = film.get(test::gpu_queue(), file, test::lut_test_key(), space, 0);
    ASSERT_TRUE(inside);
    // The key uses the joined path, so a reference and the plain path to the same file share one
    // profile.
    EXPECT_EQ(film.get(test::gpu_queue(), folder / "container/LUTs/film/a.mlut", cache_folder, test::lut_test_key(),
                       space, 0),
              inside);
    // From the container each of these leads to outside.mlut one level up: the third enters LUTs,
    // then climbs two levels.
    for (const char* leaving : {"/../outside.mlut", "../outside.mlut", "/LUTs/../../outside.mlut"}) {
        file.local_path = leaving;
        EXPECT_FALSE(film.get(test::gpu_queue(), file, test::lut_test_key(), space, 0)) << leaving;
        EXPECT_FALSE(camera.get(test::gpu_queue(), file, test::lut_test_key(), space, 2)) << leaving;
    }
}

TEST(ProfileCacheKey, RequestsShareAnEntryOnlyWhenEveryFieldIsEqual)
{
    StreamSpace colour_space;
    StreamSpace camera_space;
    camera_space.type = StreamSpaceType::Camera;
    // A sum of hashes would give these two one key: queue q with type 30 and queue q + 300000
    // with type 0.
    const auto* q = reinterpret_cast<const void*>(std::uintptr_t{0x10000});
    const auto* q_later = reinterpret_cast<const void*>(std::uintptr_t{0x10000 + 300000});
    const auto a = profile_cache_key(q, "/p", camera_space, 0);
    const auto b = profile_cache_key(q_later, "/p", colour_space, 0);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == profile_cache_key(q, "/p", camera_space, 0));
    EXPECT_FALSE(a == profile_cache_key(q, "/p", camera_space, 1));
    EXPECT_FALSE(a == profile_cache_key(q_later, "/p", camera_space, 0));
    // Equal keys must hash alike, or a hash table would miss the entry it holds.
    EXPECT_EQ(ProfileCacheKeyHash{}(a), ProfileCacheKeyHash{}(profile_cache_key(q, "/p", camera_space, 0)));
}

} // namespace
} // namespace velgrane
