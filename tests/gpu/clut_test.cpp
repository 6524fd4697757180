/*
 * Checks LUT textures on the device against values the host computes for the same layout. Identity
 * tables are made and read back first, then converted between the 1D, tiled 2D and cube layouts,
 * where an identity must come out as the identity of the target layout. The later tests feed known
 * texels through a PNG, a HALD picture and raw cube data, and look at what remains after a refused
 * conversion or load. Cube texels are compared as RGBA floats with red varying fastest, then
 * green, then blue.
 */
#include "gpu/clut_identity.h"
#include "gpu/clut_input.h"
#include "gpu/clut_transform.h"
#include "gpu/texture_holder.h"
#include "tests/gpu/image_reference.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace velgrane {
namespace {

using Texture = std::shared_ptr<TextureHolder>;

// Reads a texture back to the host. get_contents reports failure by a result that tests true; the
// expectation is not fatal, so after a failure the caller goes on with whatever the vector holds.
std::vector<float> floats_of(const Texture& texture)
{
    std::vector<float> values;
    EXPECT_FALSE(texture->get_contents(values));
    return values;
}

// Maps an index to its colour in 0 to 1, the last point landing on 1: index 16 of 33 gives 16 / 32
// = 0.5. A single point gives 0, since the division would be 0 / 0.
float grid(std::size_t index, std::size_t points)
{
    return points > 1 ? static_cast<float>(index) / static_cast<float>(points - 1) : 0.0f;
}

// The identity of a layout as the host computes it: the grid colour of every texel.
std::vector<float> expected_identity(CLut::Type type, std::size_t lut_size)
{
    std::vector<float> out;
    const auto push = [&](float r, float g, float b) { out.insert(out.end(), {r, g, b, 1.0f}); };
    if (type == CLut::lut_1d) {
        for (std::size_t i = 0; i < lut_size; ++i) {
            push(grid(i, lut_size), grid(i, lut_size), grid(i, lut_size));
        }
    } else if (type == CLut::lut_3d) {
        for (std::size_t b = 0; b < lut_size; ++b) {
            for (std::size_t g = 0; g < lut_size; ++g) {
                // Red is the innermost loop because it runs along the texture's width; green
                // follows the height and blue the depth.
                for (std::size_t r = 0; r < lut_size; ++r) {
                    push(grid(r, lut_size), grid(g, lut_size), grid(b, lut_size));
                }
            }
        }
    } else {
        // The tiled layout needs a square number of points, so the root is cut to a whole number:
        // 64 gives level 8, 64 points and a side of 512, while 33 gives level 5, 25 points and a
        // side of 125.
        const auto level = static_cast<std::size_t>(std::sqrt(static_cast<float>(lut_size)));
        const std::size_t points = level * level;
        const std::size_t side = points * level;
        for (std::size_t y = 0; y < side; ++y) {
            for (std::size_t x = 0; x < side; ++x) {
                // Red and green repeat within each tile, and the tile's number is blue. With 64
                // points, x = 130 and y = 70 lie in tile 2 + 8 * 1 = 10, at red 2 and green 6.
                push(grid(x % points, points), grid(y % points, points),
                    grid(x / points + level * (y / points), points));
            }
        }
    }
    return out;
}

// A type other than 1D and 2D makes a cube, so lut_hald passed here would give a 3D table.
std::shared_ptr<CLut> identity(CLut::Type type, std::size_t size)
{
    switch (type) {
    case CLut::lut_1d: return std::make_shared<CLut1DIdentity>(test::gpu_queue(), size);
    case CLut::lut_2d: return std::make_shared<CLut2DIdentity>(test::gpu_queue(), size);
    default: return std::make_shared<CLut3DIdentity>(test::gpu_queue(), size);
    }
}

TEST(CLutIdentity, EveryLayoutHoldsItsGrid)
{
    struct Case {
        CLut::Type type;
        std::size_t size;
        std::uint64_t width, height, depth;
        TextureDesc::Type texture_type;
    };
    // Size 33 is not a square: its picture holds 25 points an axis, yet get_lut_size still reports
    // 33. Size 1 is the cube of a single black texel.
    const Case cases[] = {
        {CLut::lut_3d, 2, 2, 2, 2, TextureDesc::type_3d},
        {CLut::lut_3d, 65, 65, 65, 65, TextureDesc::type_3d},
        {CLut::lut_3d, 1, 1, 1, 1, TextureDesc::type_3d},
        {CLut::lut_2d, 64, 512, 512, 1, TextureDesc::type_2d},
        {CLut::lut_2d, 33, 125, 125, 1, TextureDesc::type_2d},
        {CLut::lut_1d, 256, 256, 1, 1, TextureDesc::type_1d},
    };
    for (const Case& c : cases) {
        const auto lut = identity(c.type, c.size);
        EXPECT_EQ(lut->get_lut_type(), c.type);
        EXPECT_EQ(lut->get_lut_size(), c.size);
        EXPECT_EQ(lut->get_channels(), 4u);
        const auto& texture = lut->get_texture();
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->get_type(), c.texture_type);
        EXPECT_EQ(texture->get_pixel_format(), TextureDesc::rgba32float);
        ASSERT_EQ(texture->get_width(), c.width);
        ASSERT_EQ(texture->get_height(), c.height);
        ASSERT_EQ(texture->get_depth(), c.depth);
        EXPECT_LT(test::max_difference(floats_of(texture), expected_identity(c.type, c.size)), 1e-6f)
            << "type " << c.type << " size " << c.size;
    }
}

// An identity is linear in each channel, so interpolating between its points gives back the colour
// looked up: point 1 of 33 is 1/32, midway between 0 and 1/16 in the 17-point source. The expected
// result is therefore just the target layout's own grid, with no lookup repeated on the host.
TEST(CLutTransform, IdentitiesConvertToIdentitiesAtColoursOffTheirGrid)
{
    struct Case {
        CLut::Type source;
        std::size_t source_size;
        CLut::Type target;
        std::size_t target_size;
    };
    // Target grids fall between the source's points, so the lookups interpolate.
    const Case cases[] = {
        {CLut::lut_3d, 17, CLut::lut_3d, 33},
        {CLut::lut_3d, 64, CLut::lut_3d, 17},
        {CLut::lut_3d, 9, CLut::lut_1d, 100},
        {CLut::lut_3d, 9, CLut::lut_2d, 16},
        {CLut::lut_1d, 7, CLut::lut_1d, 50},
        {CLut::lut_1d, 7, CLut::lut_2d, 16},
        {CLut::lut_1d, 7, CLut::lut_3d, 11},
        {CLut::lut_2d, 16, CLut::lut_3d, 23},
        {CLut::lut_2d, 16, CLut::lut_1d, 37},
        {CLut::lut_2d, 16, CLut::lut_2d, 25},
        {CLut::lut_3d, 5, CLut::lut_hald, 8},
    };
    for (const Case& c : cases) {
        const auto source = identity(c.source, c.source_size);
        const CLutTransform converted(test::gpu_queue(), *source, c.target, c.target_size, StreamSpace{}, 0);
        // A HALD target keeps the source's layout: the last case reports lut_hald, but its texture
        // is a cube of 8, so the expected texels follow the source type.
        const CLut::Type layout = c.target == CLut::lut_hald ? c.source : c.target;
        EXPECT_EQ(converted.get_lut_type(), c.target);
        EXPECT_EQ(converted.get_lut_size(), c.target_size);
        ASSERT_TRUE(converted.get_texture());
        EXPECT_LT(test::max_difference(floats_of(converted.get_texture()), expected_identity(layout, c.target_size)),
            2e-6f)
            << c.source << " of " << c.source_size << " into " << c.target << " of " << c.target_size;
    }
}

// The tiled identity picture as an 8-bit PNG, and what its decoded texels hold.
std::vector<std::uint8_t> tiled_identity_png(std::vector<float>& decoded)
{
    const auto values = expected_identity(CLut::lut_2d, 64);
    cv::Mat image(512, 512, CV_8UC4);
    decoded.resize(values.size());
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * 512 + static_cast<std::size_t>(x)) * 4;
            cv::Vec4b pixel;
            for (int c = 0; c < 4; ++c) {
                // The byte is rounded to nearest, and the expected value divides by 256, not 255:
                // 32/63 becomes 130 and is expected as 130 / 256 = 0.5078125, and full white as
                // 255 / 256.
                const auto v = static_cast<std::uint8_t>(std::lround(values[at + c] * 255.0f));
                decoded[at + c] = static_cast<float>(v) / 256.0f;
                pixel[c] = v;
            }
            // OpenCV encodes four-channel pixels as BGRA, so red and blue change places here;
            // decoded keeps the RGBA order.
            std::swap(pixel[0], pixel[2]);
            image.at<cv::Vec4b>(y, x) = pixel;
        }
    }
    std::vector<std::uint8_t> png;
    cv::imencode(".png", image, png);
    return png;
}

TEST(CLutSquareInput, ATiledImageConvertsToACubeOfItsGridPoints)
{
    std::vector<float> decoded;
    const auto png = tiled_identity_png(decoded);
    CLutSquareInput input(test::gpu_queue());
    ASSERT_FALSE(input.load_from_image(png));
    EXPECT_EQ(input.get_lut_size(), 64u);
    EXPECT_EQ(input.get_lut_type(), CLut::lut_2d);

    // Target size 0 takes the input's own LUT size, hence the 64 layers. With equal sizes each
    // cube point falls on one source texel.
    const CLutTransform cube(test::gpu_queue(), input, CLut::lut_3d, 0, StreamSpace{}, 0);
    ASSERT_EQ(cube.get_texture()->get_depth(), 64u);
    const auto values = floats_of(cube.get_texture());
    const test::Image tiles(512, 512, decoded);
    float worst = 0.0f;
    for (int b = 0; b < 64; ++b) {
        for (int g = 0; g < 64; ++g) {
            for (int r = 0; r < 64; ++r) {
                // Tile b stands in column b % 8 and row b / 8: blue 10 begins at x = 128, y = 64.
                const auto point = tiles.at(r + 64 * (b % 8), g + 64 * (b / 8));
                const std::size_t at = ((static_cast<std::size_t>(b) * 64 + g) * 64 + r) * 4;
                for (int c = 0; c < 3; ++c) {
                    worst = std::max(worst, std::abs(values[at + c] - point[c]));
                }
            }
        }
    }
    EXPECT_LT(worst, 1e-5f);

    // A failed load keeps what the input held.
    EXPECT_TRUE(input.load_from_image(std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(input.get_lut_size(), 64u);
    EXPECT_EQ(input.get_texture()->get_width(), 512u);
}

// A HALD LUT in a plain image, as no class of the program makes one.
class HaldLut : public CLut {
public:
    // The size is given apart from the texture, so a test can claim one that the texel count does
    // not fit.
    HaldLut(Texture texture, std::size_t size) : texture_(std::move(texture)), size_(size) {}
    const Texture& get_texture() override { return texture_; }
    const Texture& get_texture() const override { return texture_; }
    std::size_t get_lut_size() const override { return size_; }
    Type get_lut_type() const override { return lut_hald; }

private:
    Texture texture_;
    std::size_t size_;
};

TEST(CLutHald, ConvertsToTheCubeOfItsTexelsAndRefusesAnotherTexelCount)
{
    const auto points = test::random_pixels(64, 111);
    const HaldLut hald(test::make_image(test::gpu_queue(), 8, 8, points), 4);
    const CLutTransform cube(test::gpu_queue(), hald, CLut::lut_3d, 0, StreamSpace{}, 0);
    ASSERT_EQ(cube.get_texture()->get_width(), 4u);
    const auto values = floats_of(cube.get_texture());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The picture's texels, read row by row, are the cube's in the same order. Alpha comes out
        // as 1 instead of the picture's random value.
        ASSERT_NEAR(values[i], i % 4 == 3 ? 1.0f : points[i], 1e-5f) << "element " << i;
    }

    // A HALD source has no conversion to HALD. The constructor does not throw but leaves the
    // texture null, and get_channels must answer 0 for that.
    const CLutTransform none(test::gpu_queue(), hald, CLut::lut_hald, 0, StreamSpace{}, 0);
    EXPECT_FALSE(none.get_texture());
    EXPECT_EQ(none.get_channels(), 0u);

    // Size 5 needs 125 texels, and the picture has 64.
    const HaldLut short_hald(test::make_image(test::gpu_queue(), 8, 8, points), 5);
    EXPECT_THROW(CLutHaldTo3DTransform(test::gpu_queue(), short_hald), std::runtime_error);
    // Here the 64 texels do fit size 4, so it is the half-float format that is refused.
    const HaldLut half_hald(test::make_image(test::gpu_queue(), 8, 8, points, TextureDesc::rgba16float), 4);
    EXPECT_THROW(CLutHaldTo3DTransform(test::gpu_queue(), half_hald), std::runtime_error);
}

TEST(CLutCubeInput, EveryCubeIsA3DImageWithDefinedContents)
{
    CLutCubeInput single(test::gpu_queue());
    // Null data gives the identity, which for one point is opaque black. The texture must be 3D
    // even though its extent is 1 on each axis.
    ASSERT_FALSE(single.load_cube(nullptr, 1));
    EXPECT_EQ(single.get_lut_size(), 1u);
    ASSERT_TRUE(single.get_texture());
    EXPECT_EQ(single.get_texture()->get_type(), TextureDesc::type_3d);
    EXPECT_EQ(floats_of(single.get_texture()), (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));

    CLutCubeInput empty_data(test::gpu_queue());
    ASSERT_FALSE(empty_data.load_cube(nullptr, 3));
    // Exact equality works because the grid values 0, 0.5 and 1 have no rounding error as floats.
    EXPECT_EQ(floats_of(empty_data.get_texture()), expected_identity(CLut::lut_3d, 3));

    const auto data = test::random_pixels(27, 112);
    CLutCubeInput cube(test::gpu_queue());
    ASSERT_FALSE(cube.load_cube(data, 3));
    EXPECT_EQ(floats_of(cube.get_texture()), data);
    // Size 3 needs 27 * 4 = 108 floats, so 20 are refused, and the cube loaded before keeps its
    // size and texels.
    EXPECT_EQ(cube.load_cube(std::vector<float>(20), 3).value(), 603);
    EXPECT_EQ(cube.get_lut_size(), 3u);
    EXPECT_EQ(floats_of(cube.get_texture()), data);
}

} // namespace
} // namespace velgrane
