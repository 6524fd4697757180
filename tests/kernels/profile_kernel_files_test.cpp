// The camera and film profile kernels on profiles read from LUT files through the process-wide
// caches: files written with Exiv2 and enciphered with the test key, which this program's
// environment holds as the payload key.

#include "kernels/camera_profile.h"
#include "kernels/film_profile.h"
#include "platform/blowfish.h"
#include "src/camera/camera_profile_cache.h"
#include "src/film/film_profile_cache.h"
#include "tests/film/support/lut_fixtures.h"
#include "tests/kernels/support/film_kernel_fixture.h"
#include "tests/kernels/support/profile_kernel_seam.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace velgrane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixture for profiles read from real files: write() puts a LUT file in the test's own folder and
// returns the reference a test stores in its State, from which the kernel under test loads the
// profile. SetUp checks the key first, because the kernels take theirs from the environment while
// the tests look profiles up with the test key.
class ProfileKernelFiles : public ::testing::Test {
protected:
    test::TempDir folder;

    void SetUp() override
    {
        // A fatal check, so that the dereference on the next line is never reached without a key,
        // and the test body does not run either.
        ASSERT_TRUE(lut_payload_key()) << "the test program's environment sets the test key";
        ASSERT_EQ(*lut_payload_key(), test::lut_test_key());
        std::filesystem::create_directories(folder / "cache");
    }

    // Each payload becomes one cube of the file, in order: one for the camera profile, three for a
    // complete film profile. The name is also the reference's id, so files within a test need
    // different names.
    states::CLutFile write(const std::string& name, test::LutKind kind, std::vector<Bytes> payloads)
    {
        test::LutFile file;
        file.kind = kind;
        file.payloads = std::move(payloads);
        test::write_lut_file(folder / name, file);
        states::CLutFile reference;
        reference.id = name;
        reference.storage_dir_path = folder.path();
        reference.local_path = "/" + name;
        reference.cache_dir_path = folder / "cache";
        return reference;
    }
};

// Colours inside [0, 1].
const test::Image& frame()
{
    // Built once and shared, so the frame fed to a kernel and the one it is compared with are the
    // same pixels.
    static const test::Image image = test::random_image(81);
    return image;
}

TEST_F(ProfileKernelFiles, AFrameThroughAnIdentityCameraProfileIsUnchanged)
{
    State state = test::test_state();
    state.input.camera.profile = write("identity.clut", test::LutKind::clut, {test::identity_lut_png(4)});
    CameraProfileKernel kernel(test::gpu_queue(), state, nullptr, nullptr, true);
    const auto profile = CameraProfileCache::instance().get(
        test::gpu_queue(), state.input.camera.profile, test::lut_test_key(), state.input.space, 2);
    ASSERT_TRUE(profile && profile->get_transform());
    // Texture pointers are compared, not texels: a second upload of the same cube would fail here.
    EXPECT_EQ(test::ProfileKernelSeam::lut(kernel), profile->get_transform()->get_texture()) << "the cached cube";
    EXPECT_TRUE(test::images_near(test::run_film_kernel(kernel, frame()), frame(), 1e-3f));
}

TEST_F(ProfileKernelFiles, AFrameThroughIdentityFilmAndPrintProfilesIsUnchanged)
{
    const Bytes identity = test::identity_lut_png(4);
    State state = test::test_state();
    state.film.profile = write("stock.mlut", test::LutKind::mlut, {identity, identity, identity});
    state.film.compression_enabled = false;
    // All three cubes are the identity, so a value between whole indices must still leave the
    // colours alone.
    state.film.iso_index = 0.7f;
    // Copied after the profile and index are set, so the print media has them too; only its
    // compression differs. The print pass below must still return the frame unchanged with that
    // flag on.
    state.print_options.print_media = state.film;
    state.print_options.print_media.compression_enabled = true;

    FilmProfileKernel film(test::gpu_queue(), state, nullptr, nullptr, true);
    const auto profile = FilmProfileCache::instance().get(
        test::gpu_queue(), state.film.profile, test::lut_test_key(), state.input.space, 2);
    ASSERT_TRUE(profile);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(profile->get_transform(i)) << i;
        EXPECT_EQ(test::ProfileKernelSeam::luts(film)[i], profile->get_transform(i)->get_texture()) << i;
    }
    EXPECT_TRUE(test::images_near(test::run_film_kernel(film, frame()), frame(), 1e-3f));

    FilmPrintProfileKernel print(test::gpu_queue(), state, nullptr, nullptr, true);
    EXPECT_TRUE(test::images_near(test::run_film_kernel(print, frame()), frame(), 1e-3f));
}

TEST_F(ProfileKernelFiles, AFilmProfileOfTwoCubesCopiesTheFrame)
{
    const Bytes identity = test::identity_lut_png(2);
    State state = test::test_state();
    state.film.profile = write("two.mlut", test::LutKind::mlut, {identity, identity});
    // The compression alone would change the frame.
    state.film.compression_enabled = true;
    FilmProfileKernel kernel(test::gpu_queue(), state, nullptr, nullptr, true);
    EXPECT_TRUE(test::ProfileKernelSeam::luts(kernel)[0]);
    // The third slot stays empty although the first is loaded, and a partly filled set must not be
    // applied.
    EXPECT_FALSE(test::ProfileKernelSeam::luts(kernel)[2]);
    // Tolerance is zero because a copy is expected; passes through a cube are allowed 1e-3.
    EXPECT_TRUE(test::images_near(test::run_film_kernel(kernel, frame()), frame(), 0.0f));
}

TEST_F(ProfileKernelFiles, AnUnreadableFileCopiesTheFrame)
{
    State state = test::test_state();
    test::LutFile file;
    // The payload is 200 bytes of noise instead of an encoded cube image, so no cube can come out
    // of it.
    file.payloads = {test::pseudo_random_bytes(200, 3)};
    test::write_lut_file(folder / "noise.clut", file);
    state.input.camera.profile.local_path = folder / "noise.clut";
    state.film.profile.local_path = folder / "noise.clut";
    // Left on so that a film pass which still ran without its cubes would alter the frame and fail
    // the exact comparison.
    state.film.compression_enabled = true;
    CameraProfileKernel camera(test::gpu_queue(), state, nullptr, nullptr, true);
    FilmProfileKernel film(test::gpu_queue(), state, nullptr, nullptr, true);
    EXPECT_TRUE(test::images_near(test::run_film_kernel(camera, frame()), frame(), 0.0f));
    EXPECT_TRUE(test::images_near(test::run_film_kernel(film, frame()), frame(), 0.0f));
}

} // namespace
} // namespace velgrane
