// Decoding PNG, JPEG and other encoded images and raw pixels into images of a pixel format.

#include "gpu/texture_decode.h"
#include "gpu/texture_holder.h"
#include "gpu/texture_input.h"
#include "tests/gpu/support/gpu_test.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace {

using velgrane::Error;
using velgrane::TextureDesc;
using velgrane::TextureInput;
using Bytes = std::vector<std::uint8_t>;

// Makes the encoded input in memory, so the tests need no image files. The extension picks
// OpenCV's encoder. The check is EXPECT because ASSERT returns without a value and does not
// compile in a function that returns one.
Bytes encode(const char* extension, const cv::Mat& image)
{
    Bytes bytes;
    EXPECT_TRUE(cv::imencode(extension, image, bytes));
    return bytes;
}

// Pixel (0, 0) as the target depth's values, widened to double.
std::vector<double> first_pixel(const Bytes& pixels, TextureDesc::PixelFormat format)
{
    std::vector<double> out(4);
    for (int c = 0; c < 4; ++c) {
        switch (format) {
        case TextureDesc::rgba8uint: out[c] = pixels[c]; break;
        case TextureDesc::rgba16uint: {
            std::uint16_t v;
            // Copied out rather than read through a cast pointer, which would break the aliasing
            // rules. Channel c starts at byte 2 * c here and at 4 * c for floats.
            std::memcpy(&v, pixels.data() + 2 * c, 2);
            out[c] = v;
            break;
        }
        // Any other format is read as 32-bit floats, so a format with another channel layout, such
        // as rgba16float, must not be passed in.
        default: {
            float v;
            std::memcpy(&v, pixels.data() + 4 * c, 4);
            out[c] = v;
        }
        }
    }
    return out;
}

struct DecodeCase {
    // Also becomes part of the gtest name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    Bytes encoded;
    TextureDesc::PixelFormat format;
    std::vector<double> rgba; // of pixel (0, 0)
    // Of the target format, not of the encoded image: the 16-bit source reduced to 8 bits has 1
    // here.
    std::size_t bytes_per_channel;
};

// gtest finds this through argument-dependent lookup when it prints a parameter; without it the
// output would be a dump of the struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

// OpenCV orders colour channels BGR(A); every decoded image comes out RGBA.
const std::vector<DecodeCase>& decode_cases()
{
    // Built on the first call and kept. Integers become floats by dividing by 256 or 65536, not
    // 255 or 65535, so a full 8-bit channel gives 255 / 256 and not 1. Integer depths also convert
    // by a factor of 256: 3 becomes 768 going up, and 2560 becomes 10 going down. Grey is repeated
    // into three channels, and a missing alpha is the largest 8-bit value, converted like the
    // others: 255, 65280 or 255 / 256.
    static const std::vector<DecodeCase> cases{
        {"rgb8_to_float", encode(".png", cv::Mat(2, 3, CV_8UC3, cv::Scalar(10, 20, 200))), TextureDesc::rgba32float,
         {200 / 256.0, 20 / 256.0, 10 / 256.0, 255 / 256.0}, 4},
        {"rgba16_to_float", encode(".png", cv::Mat(2, 3, CV_16UC4, cv::Scalar(1000, 2000, 3000, 65535))),
         TextureDesc::rgba32float, {3000 / 65536.0, 2000 / 65536.0, 1000 / 65536.0, 65535 / 65536.0}, 4},
        {"grey8_to_float", encode(".png", cv::Mat(2, 3, CV_8UC1, cv::Scalar(77))), TextureDesc::rgba32float,
         {77 / 256.0, 77 / 256.0, 77 / 256.0, 255 / 256.0}, 4},
        {"jpeg_grey_to_8bit", encode(".jpg", cv::Mat(8, 8, CV_8UC1, cv::Scalar(128))), TextureDesc::rgba8uint,
         {128, 128, 128, 255}, 1},
        {"rgb8_to_16bit", encode(".png", cv::Mat(2, 3, CV_8UC3, cv::Scalar(1, 2, 3))), TextureDesc::rgba16uint,
         {768, 512, 256, 65280}, 2},
        {"rgba16_to_8bit", encode(".png", cv::Mat(2, 3, CV_16UC4, cv::Scalar(256, 512, 65535, 2560))),
         TextureDesc::rgba8uint, {255, 2, 1, 10}, 1},
        // Float images are scaled by 256 into 8 bits and saturate: 1.0 becomes 255.
        // Four channels: OpenCV would store three-channel float TIFF in a lossy encoding.
        {"float_to_8bit", encode(".tiff", cv::Mat(2, 3, CV_32FC4, cv::Scalar(0.25, 0.5, 1.0, 0.75))),
         TextureDesc::rgba8uint, {255, 128, 64, 192}, 1},
        {"float_to_float", encode(".tiff", cv::Mat(2, 3, CV_32FC4, cv::Scalar(0.25, 0.5, 1.5, 0.75))),
         TextureDesc::rgba32float, {1.5, 0.5, 0.25, 0.75}, 4},
    };
    return cases;
}

class DecodeImage : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeImage, GivesRgbaOfTheTargetDepth)
{
    const DecodeCase& c = GetParam();
    Bytes pixels;
    std::size_t width = 0, height = 0, channels = 0;
    const Error error = TextureInput::decode_image(c.encoded, c.format, pixels, width, height, channels);
    // An Error tests true on failure, so ASSERT_FALSE is the check for success.
    ASSERT_FALSE(error) << error.message();
    const cv::Mat reference = cv::imdecode(c.encoded, cv::IMREAD_UNCHANGED);
    EXPECT_EQ(width, static_cast<std::size_t>(reference.cols));
    EXPECT_EQ(height, static_cast<std::size_t>(reference.rows));
    EXPECT_EQ(channels, 4u);
    // Fatal, because first_pixel reads four channels without checking the buffer's size.
    ASSERT_EQ(pixels.size(), width * height * 4 * c.bytes_per_channel);
    const auto rgba = first_pixel(pixels, c.format);
    // Dividing these integers by a power of two is exact in float and in double, so the tolerance
    // can be this tight.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(rgba[i], c.rgba[i], 1e-7) << "channel " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeImage, testing::ValuesIn(decode_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeImage, RefusesWhatItCannotConvert)
{
    struct Case {
        const char* name;
        Bytes encoded;
        int code;
        std::string message; // empty: any text
    };
    // The code tells the stage that failed: 300 for an image that decodes but has a depth with no
    // conversion, 400 for bytes that do not decode.
    const Case cases[] = {
        {"16-bit signed", encode(".tiff", cv::Mat(2, 2, CV_16SC1, cv::Scalar(5))), 300,
         "Velgrane error: Image pixel depth is not supported"},
        {"not an image", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, 400, ""},
        {"empty", Bytes{}, 400, ""},
        {"truncated PNG", [] {
             Bytes b = encode(".png", cv::Mat(16, 16, CV_8UC3, cv::Scalar(1, 2, 3)));
             // Half the file still carries the PNG signature, so unlike the plain text above it
             // looks like an image at its start.
             b.resize(b.size() / 2);
             return b;
         }(),
         400, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pixels;
        std::size_t width = 0, height = 0, channels = 0;
        const Error error = TextureInput::decode_image(c.encoded, TextureDesc::rgba32float, pixels, width, height, channels);
        EXPECT_EQ(error.value(), c.code);
        if (!c.message.empty()) {
            EXPECT_EQ(error.message(), c.message);
        }
        // Holds for every case, including those whose wording is left open.
        EXPECT_FALSE(error.message().empty());
    }
}

// No PNG or JPEG decodes to two channels, so the conversion is given such an image directly.
TEST(DecodeImage, RefusesChannelCountsOtherThanOneThreeOrFour)
{
    // Eight bits is a depth that converts, so only the channel count can be the reason for the
    // refusal.
    cv::Mat two(2, 2, CV_8UC2, cv::Scalar(1, 2));
    const Error error = velgrane::texture_decode::to_rgba(two, TextureDesc::rgba32float);
    EXPECT_EQ(error.value(), 300);
    EXPECT_EQ(error.message(), "Velgrane error: Image channels depth is not supported");
}

// ---- Images on the device ---------------------------------------------------------------------

std::vector<float> read_floats(const velgrane::TextureHolder& texture)
{
    // The length is in bytes, so the count is right only for textures whose channels are 32-bit
    // floats.
    std::vector<float> values(texture.get_length() / sizeof(float));
    EXPECT_FALSE(texture.get_contents(values.data(), texture.get_length()));
    return values;
}

TEST(TextureInput, LoadsAnEncodedImageIntoATextureOfItsFormat)
{
    const void* queue = velgrane::test::gpu_queue();
    ASSERT_TRUE(queue);
    // Opaque black except for the last pixel. OpenCV's at takes the row first, so (2, 4) is x = 4,
    // y = 2, and exchanged sides or a wrong row length would move it.
    cv::Mat source(3, 5, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    source.at<cv::Vec4b>(2, 4) = cv::Vec4b(30, 20, 10, 128); // BGRA
    const Bytes png = encode(".png", source);

    TextureInput input(queue, TextureDesc::rgba32float);
    EXPECT_FALSE(input.get_texture());
    const Error error = input.load_from_image(png.data(), png.size());
    ASSERT_FALSE(error) << error.message();
    const auto& texture = input.get_texture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->get_width(), 5u);
    EXPECT_EQ(texture->get_height(), 3u);
    EXPECT_EQ(texture->get_type(), TextureDesc::type_2d);
    EXPECT_EQ(texture->get_pixel_format(), TextureDesc::rgba32float);
    EXPECT_EQ(texture->get_command_queue(), queue);
    const auto values = read_floats(*texture);
    ASSERT_EQ(values.size(), 5u * 3u * 4u);
    // Rows follow each other without padding: the pixel starts at float (2 * 5 + 4) * 4 = 56 of
    // 60, so these are the last four values.
    const float* last = values.data() + (2 * 5 + 4) * 4;
    EXPECT_EQ(std::vector<float>(last, last + 4), (std::vector<float>{10 / 256.0f, 20 / 256.0f, 30 / 256.0f, 0.5f}));
    // Index 3 is the alpha of the first pixel, opaque in the source and still just below 1 after
    // the division by 256.
    EXPECT_EQ(values[3], 255 / 256.0f);
}

TEST(TextureInput, EightBitInputsKeepTheBytes)
{
    const void* queue = velgrane::test::gpu_queue();
    ASSERT_TRUE(queue);
    TextureInput input(queue, TextureDesc::rgba8uint);
    // In OpenCV's BGR order this is red 1, green 2, blue 3. The source has no alpha, so the 255
    // expected below is filled in by the decoding.
    ASSERT_FALSE(input.load_from_image(encode(".png", cv::Mat(2, 2, CV_8UC3, cv::Scalar(3, 2, 1)))));
    Bytes raw(input.get_texture()->get_length());
    ASSERT_FALSE(input.get_texture()->get_contents(raw.data(), raw.size()));
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 4), (Bytes{1, 2, 3, 255}));
}

TEST(TextureInput, FailedLoadsKeepTheImageHeldBefore)
{
    const void* queue = velgrane::test::gpu_queue();
    ASSERT_TRUE(queue);
    TextureInput input(queue, TextureDesc::rgba32float);
    ASSERT_FALSE(input.load_from_image(encode(".png", cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)))));
    // A copy, which keeps the first texture alive. Its address therefore cannot be used again for
    // a new one, and comparing pointers below is enough to show that nothing was replaced.
    const auto held = input.get_texture();

    // Exactly the 32 floats that a cube of side 2 with four channels needs, so its refusal is not
    // for want of data.
    const std::vector<float> cube(2 * 2 * 2 * 4, 0.5f);
    // The loads run here, in list order, before anything is checked. The loop below thus sees the
    // texture as the last of them left it.
    const std::vector<std::pair<const char*, Error>> failures{
        {"undecodable bytes", input.load_from_image(Bytes{1, 2, 3})},
        {"path", input.load_from_path("/tmp/anything.png")},
        {"cube from a pointer", input.load_cube(cube.data(), 2)},
        {"cube from a vector", input.load_cube(cube, 2)},
        {"too little data", input.load_from_data(std::vector<float>(4 * 4 - 1, 0.0f), 2, 2)},
    };
    // Matched to the failures above by position, so both lists must keep the same order.
    const int codes[] = {400, 300, 300, 300, 603};
    for (std::size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE(failures[i].first);
        EXPECT_EQ(failures[i].second.value(), codes[i]);
        EXPECT_EQ(input.get_texture().get(), held.get());
    }
    EXPECT_EQ(failures[1].second.message(), "Not supported format");
}

TEST(TextureInput, RawDataMakesImagesOfTheirDimension)
{
    const void* queue = velgrane::test::gpu_queue();
    ASSERT_TRUE(queue);
    struct Case {
        std::size_t width, height, depth;
        TextureDesc::Type type;
    };
    // The sizes alone decide the type: a height and depth of 1 give a 1D image, a depth of 1 gives
    // a 2D one, and a greater depth a 3D one.
    for (const Case& c : {Case{256, 1, 1, TextureDesc::type_1d}, Case{7, 3, 1, TextureDesc::type_2d},
                          Case{8, 8, 8, TextureDesc::type_3d}}) {
        // Packs the size into one number for the failure message: 7 x 3 x 1 shows as 7031.
        SCOPED_TRACE(c.width * 1000 + c.height * 10 + c.depth);
        const auto data = velgrane::test::random_pixels(c.width * c.height * c.depth, 7);
        TextureInput input(queue, TextureDesc::rgba32float);
        // Flat images are loaded without naming a depth, which must then come out as 1.
        const Error error =
            c.depth == 1 ? input.load_from_data(data, c.width, c.height) : input.load_from_data(data, c.width, c.height, c.depth);
        ASSERT_FALSE(error) << error.message();
        const auto& texture = input.get_texture();
        EXPECT_EQ(texture->get_type(), c.type);
        EXPECT_EQ(texture->get_depth(), c.depth);
        // The target is 32-bit float like the data, so the values must come back unchanged.
        EXPECT_EQ(read_floats(*texture), data);
    }
}

} // namespace
