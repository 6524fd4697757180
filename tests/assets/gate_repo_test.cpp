// The gate catalogue, its repository and the gate geometry.

#include "assets/gate_repo.h"
#include "assets/gate_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/imgcodecs.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using velgrane::GateGeometry;
using velgrane::OverscanBundleDefinition;
using velgrane::TextureDesc;
using velgrane::gate_repo;
using velgrane::assets::image_set;

// One expected format, written out apart from the catalogue, so that a value changed there shows
// up as a difference here.
struct FormatRow {
    const char* id;
    const char* caption;
    float aspect;
    // The size of the gate image in pixels, then the left, right, top and bottom edges of its
    // window.
    float width, height, x0, x1, y0, y1;
    // The sides on which the perforation layers are drawn. Shape layers have both sides set in
    // each format, so they need no column.
    bool left, right;
    float exposure_offset;
    const char* perforation_name;
    const char* perforation_id;
    const char* sharp_id;
    std::vector<std::function<const image_set&()>> sets; // shapes in order, then perforations A and B
};

// Gives the six accessors as functions, so building the rows does not yet make any image set.
#define SETS(f)                                                                                   \
    {                                                                                             \
        velgrane::assets::gate_##f##_neat_normal, velgrane::assets::gate_##f##_neat_sharp,        \
            velgrane::assets::gate_##f##_neat_rounded, velgrane::assets::gate_##f##_empty,        \
            velgrane::assets::gate_##f##_perforations_a, velgrane::assets::gate_##f##_perforations_b \
    }

// The order of the rows is part of the expectation, since row i is compared with key i. Ids are
// matched letter by letter, so the odd spellings matter too: Super 16mm has a capital S in its
// sharp shape's id and carries the perforation caption of Ultra 16mm.
const std::vector<FormatRow>& catalogue()
{
    static const std::vector<FormatRow> rows{
        {"film_gates_super_8mm_133", "Super 8mm 1.33:1", 1.33f, 4096, 2254, 780, 3640, 50, 2204, true, false, 0,
         "Film Perforations Super 8mm", "film_perforations_super_8mm_133", "film_gate_neat_sharp",
         SETS(super_8mm_133)},
        {"film_gates_standard_16mm_137", "Standard 16mm 1.37:1", 1.37f, 4096, 2254, 620, 3490, 50, 2204, true, true,
         0, "Film Perforation Standard 16mm", "film_perforations_standard_16mm_137", "film_gate_neat_sharp",
         SETS(standard_16mm_137)},
        {"film_gates_super_16mm_166", "Super 16mm 1.66:1", 1.66f, 4420, 2254, 580, 4260, 50, 2204, true, false, 0,
         "Film Perforation Ultra 16mm", "film_perforations_standard_16mm_166", "film_gate_neat_Sharp",
         SETS(super_16mm_166)},
        {"film_gates_ultra_16mm_185", "Ultra 16mm 1.85:1", 1.85f, 4096, 2254, 380, 3740, 200, 2050, false, true, 0,
         "Film Perforation Ultra 16mm", "film_perforations_ultra_16mm_185", "film_gate_neat_sharp",
         SETS(ultra_16mm_185)},
        {"film_gates_academy_super_35mm_137", "Super 35mm 1.37:1", 1.37f, 4096, 2254, 620, 3490, 50, 2204, true,
         true, 1, "Film Perforations Academy Super 35mm", "film_perforations_academy_super_35mm_137",
         "film_gate_neat_sharp", SETS(academy_super_35mm_137)},
        {"film_gates_widescreen_35mm_185", "Widescreen 35mm 1.85:1", 1.85f, 4096, 1654, 624, 3490, 36, 1616, true,
         true, 1, "Film Perforations Widescreen 35mm", "film_perforations_widescreen_35mm_185",
         "film_gate_neat_sharp", SETS(widescreen_35mm_185)},
        {"film_gates_ultra_panavision_65mm_276", "Ultra Panavision 65mm 2.76:1", 2.76f, 8400, 2808, 590, 7800, 50,
         2750, true, true, 1, "Film Perforations Ultra Panavision 65mm",
         "film_perforations_ultra_panavision_65mm_276", "film_gate_neat_sharp", SETS(ultra_panavision_65mm_276)},
    };
    return rows;
}

// The sliders every layer of the catalogue carries.
void expect_layer_state(const velgrane::states::PatchState& s, const char* name, const char* id)
{
    SCOPED_TRACE(id);
    EXPECT_EQ(s.name, name);
    EXPECT_EQ(s.id, id);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.amount_factor, 1.0f);
    EXPECT_EQ(s.reference_size, 3840u);
    EXPECT_TRUE(s.random_scale_y && s.random_scale_x && s.random_warp && s.random_rotation);
    EXPECT_EQ(s.amount.value, 4.0f);
    EXPECT_EQ(s.scale.out_max, 2.0f);
    EXPECT_EQ(s.size_balance.value, 50.0f);
}

TEST(GateRepo, HoldsTheCatalogueInTableOrder)
{
    const gate_repo& repo = gate_repo::instance();
    EXPECT_EQ(&repo, &gate_repo::instance());
    // The loop uses one index for both lists, so their lengths must agree first.
    ASSERT_EQ(repo.get_keys().size(), catalogue().size());
    for (std::size_t i = 0; i < catalogue().size(); ++i) {
        const FormatRow& row = catalogue()[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(repo.get_keys()[i], velgrane::hash_id(row.id));
        const auto format = repo.get(velgrane::hash_id(row.id));
        ASSERT_TRUE(format);
        EXPECT_EQ(format->id, row.id);
        EXPECT_EQ(format->caption, row.caption);
        EXPECT_EQ(format->aspect, row.aspect);
        EXPECT_EQ(format->tags, (std::vector<int>{0, 1}));
        EXPECT_EQ(format->exposure_offset, row.exposure_offset);
        // The corners go from top left to bottom left, bottom right and top right. Each edge value
        // therefore appears twice in the expected list, which also proves that the window is an
        // upright rectangle.
        const GateGeometry& g = format->geometry;
        EXPECT_EQ(std::vector<float>({g.size.x, g.size.y, g.top_left.x, g.top_left.y, g.bottom_left.x,
                                      g.bottom_left.y, g.bottom_right.x, g.bottom_right.y, g.top_right.x,
                                      g.top_right.y}),
                  std::vector<float>({row.width, row.height, row.x0, row.y0, row.x0, row.y1, row.x1, row.y1, row.x1,
                                      row.y0}));

        ASSERT_EQ(format->shapes.size(), 4u);
        const char* names[] = {"Neat Normal", "Neat Sharp", "Neat Rounded", "OFF"};
        // Only the sharp shape's id differs between formats, so it alone comes from the row.
        const char* ids[] = {"film_gate_neat_normal", row.sharp_id, "film_gate_neat_rounded", "film_gate_empty"};
        for (std::size_t k = 0; k < 4; ++k) {
            expect_layer_state(format->shapes[k].state, names[k], ids[k]);
            // Compares addresses: the layer must refer to the set the accessor returns, not to an
            // equal copy. This works because an accessor returns the same object on each call.
            EXPECT_EQ(format->shapes[k].images, &row.sets[k]());
            EXPECT_TRUE(format->shapes[k].left && format->shapes[k].right);
        }
        // Both perforation layers carry the same name, id and sides, so the images checked after
        // this loop are what tells A from B.
        for (const auto* perforation : {&format->perforation_a, &format->perforation_b}) {
            expect_layer_state(perforation->state, row.perforation_name, row.perforation_id);
            EXPECT_EQ(perforation->left, row.left);
            EXPECT_EQ(perforation->right, row.right);
        }
        EXPECT_EQ(format->perforation_a.images, &row.sets[4]());
        EXPECT_EQ(format->perforation_b.images, &row.sets[5]());
    }
}

// The images each layer refers to have the size its geometry describes.
TEST(GateRepo, LayerImagesHaveTheFormatsSize)
{
    for (const OverscanBundleDefinition& format : velgrane::gate_definitions()) {
        SCOPED_TRACE(format.id);
        // Neat Normal, OFF and the first perforation set stand for the format. Perforation images
        // are narrower than the gate, 791 against 4096 pixels for Super 35mm, so only their height
        // is compared with the geometry.
        for (const auto* layer : {&format.shapes[0], &format.shapes[3], &format.perforation_a}) {
            const auto& png = layer->images->front();
            // imdecode reports failure with an empty matrix rather than an exception. Its rows are
            // then 0, so the height check below also catches an image that does not decode.
            const cv::Mat image = cv::imdecode(png, cv::IMREAD_UNCHANGED);
            EXPECT_EQ(image.rows, static_cast<int>(format.geometry.size.y));
            if (layer != &format.perforation_a) {
                EXPECT_EQ(image.cols, static_cast<int>(format.geometry.size.x));
            }
        }
    }
}

TEST(GateRepo, DefaultKeyFindsTheSuper35Format)
{
    // Pins the key as a number. If the hash function changed, lookups that hash the id on both
    // sides would still agree with each other, and only this line would notice.
    EXPECT_EQ(gate_repo::default_key(), 0xd9a3f37f44b90a02ull);
    const auto format = gate_repo::instance().get(gate_repo::default_key());
    ASSERT_TRUE(format);
    EXPECT_EQ(format->id, "film_gates_academy_super_35mm_137");
    EXPECT_EQ(format->caption, "Super 35mm 1.37:1");
}

TEST(GateRepo, UnknownKeyFindsNothing)
{
    const gate_repo& repo = gate_repo::instance();
    EXPECT_FALSE(repo.get(0));
    // The id without its aspect suffix: a prefix of a stored id is not enough to find the format.
    EXPECT_FALSE(repo.get(velgrane::hash_id("film_gates_super_8mm")));
    // The failed lookups above must not have added keys.
    EXPECT_EQ(repo.get_keys().size(), 7u);
}

TEST(GateRepo, HandedOutFormatsOutliveALaterLookup)
{
    // Held across the second lookup, which has to return the same object and leave this one in
    // place.
    auto held = gate_repo::instance().get(gate_repo::default_key());
    const auto again = gate_repo::instance().get(gate_repo::default_key());
    EXPECT_EQ(held.get(), again.get());
    // Index 4 is the Super 35mm entry that the default key finds. A different address means that
    // changing the catalogue's object would not touch the one handed out.
    EXPECT_NE(held.get(), &velgrane::gate_definitions()[4]) << "a private copy of the catalogue entry";
}

TEST(FindLayer, MatchesShapeIdsExactlyAndNeverPerforations)
{
    const auto super16 = gate_repo::instance().get(velgrane::hash_id("film_gates_super_16mm_166"));
    ASSERT_TRUE(super16);
    EXPECT_EQ(super16->find_layer("film_gate_neat_Sharp").state.name, "Neat Sharp");
    EXPECT_EQ(&super16->find_layer("film_gate_empty"), &super16->shapes[3]);
    try {
        // The try block lets the message be checked as well as the type. FAIL records a failure
        // and leaves the test, so it is reached only when nothing was thrown.
        super16->find_layer("film_gate_neat_sharp");
        FAIL() << "no shape of this format has the lower-case id";
    } catch (const std::runtime_error& e) {
        // The full text is compared, including the colon and space at its end.
        EXPECT_STREQ(e.what(), "Velgrane error: Gate film_gate_neat_sharp not found: ");
    }
    for (const OverscanBundleDefinition& format : velgrane::gate_definitions()) {
        SCOPED_TRACE(format.id);
        // The two spellings exclude each other: Super 16mm knows only the capital S, the other six
        // formats only the lower-case form.
        if (format.id != "film_gates_super_16mm_166") {
            EXPECT_THROW(format.find_layer("film_gate_neat_Sharp"), std::runtime_error);
            EXPECT_EQ(format.find_layer("film_gate_neat_sharp").state.name, "Neat Sharp");
        }
        // This id does exist in the format, which shows that the search covers the shapes alone.
        EXPECT_THROW(format.find_layer(format.perforation_a.state.id), std::runtime_error);
    }
}

// Only the size is set; the fit tests below read nothing else from a frame.
TextureDesc desc(std::uint64_t width, std::uint64_t height)
{
    TextureDesc d;
    d.width = width;
    d.height = height;
    return d;
}

// The shared pointer returned by get ends with this statement, so the reference stays valid only
// because the repository keeps the format itself. The id must be one from the catalogue, since an
// empty pointer would be dereferenced.
const GateGeometry& geometry_of(const char* id) { return gate_repo::instance().get(velgrane::hash_id(id))->geometry; }

TEST(GateGeometry, CentreAndWindowSize)
{
    const GateGeometry& super8 = geometry_of("film_gates_super_8mm_133");
    // The centre is given as a share of the image: (780 + 3640) / 2 / 4096 = 0.5396 across and (50
    // + 2204) / 2 / 2254 = 0.5 down. The window size stays in pixels: 3640 - 780 = 2860 and 2204 -
    // 50 = 2154.
    EXPECT_FLOAT_EQ(super8.get_center().x, 0.53955078f);
    EXPECT_FLOAT_EQ(super8.get_center().y, 0.5f);
    EXPECT_EQ(super8.get_window_size().x, 2860.0f);
    EXPECT_EQ(super8.get_window_size().y, 2154.0f);
}

TEST(GateGeometry, FitScaleScaleAndZoomForAFullHdFrame)
{
    const GateGeometry& academy = geometry_of("film_gates_academy_super_35mm_137");
    const TextureDesc frame = desc(1920, 1080), image = desc(4096, 2254);
    // The image is shrunk by 1920 / 4096 = 0.46875, which makes the window 1345.3 x 1009.7.
    // Covering the frame takes 1.4272 across and 1.0696 down, so the width decides. The centre is
    // 0.00171 off across, and 1.4272 x (1 + 0.0413) gives 1.4862.
    EXPECT_FLOAT_EQ(academy.get_fit_scale(frame, image), 1.4861770f);

    velgrane::states::Overscan options;
    EXPECT_FLOAT_EQ(academy.get_scale(options, frame, image), 1.0f);
    EXPECT_FLOAT_EQ(academy.get_zoom(options, frame, image), 1.0f);
    // At 0 the zoom is the reciprocal of the fit scale, 1 / 1.4861770 = 0.6728674, while the
    // default setting leaves it at 1.
    options.lens_zoom.value = 0;
    EXPECT_FLOAT_EQ(academy.get_zoom(options, frame, image), 0.6728674f);
    options.scale.value = 100;
    EXPECT_FLOAT_EQ(academy.get_scale(options, frame, image), 1.4861770f);
    // The slider runs in a straight line from 1 to the fit scale, so 50 lands halfway: 1 + 0.5 x
    // 0.4861770 = 1.2430885.
    options.scale.value = 50;
    EXPECT_FLOAT_EQ(academy.get_scale(options, frame, image), 1.2430885f);
}

// The fit scale written from its formula in double precision: the larger of the two covering
// scales, times 1 + sqrt of the window centre's larger distance from the image centre.
double reference_fit_scale(double w_frame, double h_frame, double w_image, const double window[4],
                           double size_x, double size_y)
{
    // The factor that fits the image to the frame's width. The window shrinks with it, so its
    // edges are multiplied by r before they are compared with the frame.
    const double r = w_frame / w_image;
    const double wx = window[1] - window[0];
    const double wy = window[3] - window[2];
    // The larger ratio covers the frame in both directions; the smaller one would leave gate
    // visible along one pair of edges.
    const double s = std::max(w_frame / (wx * r), h_frame / (wy * r));
    const double cx = (window[0] + window[1]) / 2.0 / size_x;
    const double cy = (window[2] + window[3]) / 2.0 / size_y;
    // A centred window gives a factor of 1. The root grows with the distance, so the larger factor
    // belongs to the larger distance, whichever direction it lies in.
    return s * std::max(1.0 + std::sqrt(std::abs(cx - 0.5)), 1.0 + std::sqrt(std::abs(cy - 0.5)));
}

TEST(GateGeometry, TheFitScaleGrowsWithTheWindowsLargerDistanceFromTheCentre)
{
    struct Case {
        const char* name;
        double window[4];  // left, right, top, bottom
    };
    // A 4096 x 2254 gate image; windows off the centre across, down, both ways, and centred.
    const Case cases[] = {
        {"centred", {548.0, 3548.0, 127.0, 2127.0}},
        {"right of the centre", {900.0, 3900.0, 127.0, 2127.0}},
        {"left of the centre", {100.0, 3100.0, 127.0, 2127.0}},
        {"below the centre", {548.0, 3548.0, 500.0, 2200.0}},
        {"above the centre", {548.0, 3548.0, 20.0, 1700.0}},
        {"further off down than across", {700.0, 3600.0, 40.0, 1500.0}},
    };
    const TextureDesc frame = desc(1920, 1080), image = desc(4096, 2254);
    for (const Case& c : cases) {
        // For the centred case the window is 3000 x 2000, or 1406.25 x 937.5 after shrinking, so
        // the scales are 1.3653 and 1.152 and the result is 1.3653. Moving the same window to the
        // right puts its centre at 2400 / 4096 = 0.5859, which multiplies this by 1.2931.
        SCOPED_TRACE(c.name);
        const auto [x0, x1, y0, y1] = c.window;
        // The case lists edges while the geometry wants the size and then four corners, starting
        // at the top left and going down first. Swapping two corners here would change the window
        // and not just its notation.
        const GateGeometry g{{4096.0f, 2254.0f},
                             {static_cast<float>(x0), static_cast<float>(y0)},
                             {static_cast<float>(x0), static_cast<float>(y1)},
                             {static_cast<float>(x1), static_cast<float>(y1)},
                             {static_cast<float>(x1), static_cast<float>(y0)}};
        const double expected = reference_fit_scale(1920.0, 1080.0, 4096.0, c.window, 4096.0, 2254.0);
        // The tolerance is relative, a hundred-thousandth of the value, because the geometry holds
        // single-precision numbers while the reference is worked out in double.
        EXPECT_NEAR(g.get_fit_scale(frame, image), expected, 1e-5 * expected);
    }
}

TEST(GateGeometry, TextureDescriptorsOfFittedImages)
{
    const GateGeometry& academy = geometry_of("film_gates_academy_super_35mm_137");
    const velgrane::states::Overscan options;
    struct Case {
        TextureDesc frame, image;
        bool fit_height;
        std::uint64_t width, height;
    };
    // When fitting by height the width follows: 1077 x 1080 / 2254 = 516.04, cut to 516, and the
    // frame's 1920 plays no part. When fitting by width the height follows: 2254 x 1920 / 4096 =
    // 1056.56, cut to 1056. The first case already fits and must keep its size.
    for (const Case& c : {Case{desc(1077, 2254), desc(1077, 2254), true, 1077, 2254},
                          Case{desc(1920, 1080), desc(1077, 2254), true, 516, 1080},
                          Case{desc(480, 1056), desc(791, 2254), true, 370, 1056},
                          Case{desc(1920, 1080), desc(4096, 2254), false, 1920, 1056}}) {
        // Copied because the case is const, and given a format and a label that differ from the
        // frame's, so a result built from the frame's descriptor would be noticed.
        TextureDesc image = c.image;
        image.pixel_format = TextureDesc::rgba8uint;
        image.label = "gate";
        const TextureDesc fitted = academy.get_texture_desc(options, c.frame, image, c.fit_height);
        EXPECT_EQ(fitted.width, c.width);
        EXPECT_EQ(fitted.height, c.height);
        EXPECT_EQ(fitted.pixel_format, TextureDesc::rgba8uint) << "everything but the size is the image's";
        EXPECT_EQ(fitted.label, "gate");
    }
}

} // namespace
