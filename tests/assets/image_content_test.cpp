// What the generated images show: the content rules of each kind of built-in image.

#include "assets/damage_sets.h"
#include "assets/false_color_images.h"
#include "assets/gate_sets.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using velgrane::assets::image_set;

// The Mat is only a one-row header over the vector's bytes, so nothing is copied. Its constructor
// takes a non-const pointer, hence the const_cast, and imdecode only reads through it.
// IMREAD_UNCHANGED keeps the stored channel count, which lets the tests tell CV_8UC3 from CV_8UC4.
// Bytes that don't decode give an empty Mat, whose type matches neither.
cv::Mat decode(const std::vector<std::uint8_t>& png)
{
    return cv::imdecode(cv::Mat(1, static_cast<int>(png.size()), CV_8U, const_cast<std::uint8_t*>(png.data())),
                        cv::IMREAD_UNCHANGED);
}

// Channels follow OpenCV's order: 0 blue, 1 green, 2 red and, in four-channel images, 3 alpha. The
// result is a plane of its own, not a view into the image.
cv::Mat channel(const cv::Mat& image, int index)
{
    cv::Mat c;
    cv::extractChannel(image, c, index);
    return c;
}

// Rows [first, last] of consecutive set entries.
std::vector<std::pair<int, int>> runs(const std::vector<bool>& marks)
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < static_cast<int>(marks.size()); ++i) {
        if (!marks[i])
            continue;
        // A set entry opens a new run unless it directly follows the end of the last one: marks 0
        // 1 1 0 1 give {1, 2} and {4, 4}. Both ends are inclusive, so a run's length is second -
        // first + 1.
        if (out.empty() || out.back().second != i - 1)
            out.push_back({i, i});
        else
            out.back().second = i;
    }
    return out;
}

// ---- Film damage ------------------------------------------------------------------------------

struct DamageCase {
    const char* name;
    // Held as a function, so the images are fetched when a test runs and not while the parameter
    // tables are built.
    std::function<const image_set&()> set;
    double min_lit, max_lit; // fraction of pixels brighter than 16
};

// GoogleTest finds this by argument-dependent lookup and prints the set's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamageMasks : public testing::TestWithParam<DamageCase> {};

TEST_P(DamageMasks, GreyShapesOnBlackWithTheirLitFraction)
{
    const DamageCase& c = GetParam();
    std::vector<double> fractions;
    int index = 0;
    for (const auto& png : c.set()) {
        SCOPED_TRACE(index++);
        const cv::Mat image = decode(png);
        ASSERT_EQ(image.type(), CV_8UC3);
        const cv::Mat b = channel(image, 0), g = channel(image, 1), r = channel(image, 2);
        // A Mat comparison yields 255 where it holds and 0 elsewhere, so a count of zero means
        // that no pixel differs. With b equal to g and g equal to r, the green plane can stand for
        // the whole image from here on.
        ASSERT_EQ(cv::countNonZero(b != g) + cv::countNonZero(g != r), 0) << "not grey";
        for (const cv::Mat& edge : {g.row(0), g.row(g.rows - 1), g.col(0), g.col(g.cols - 1)})
            ASSERT_EQ(cv::countNonZero(edge), 0) << "border not black";
        // The threshold leaves out black and near-black pixels, so faint fringes of a shape don't
        // count as lit.
        const double lit = cv::countNonZero(g > 16) / static_cast<double>(g.total());
        EXPECT_GE(lit, c.min_lit);
        EXPECT_LE(lit, c.max_lit);
        double peak = 0;
        cv::minMaxLoc(g, nullptr, &peak);
        EXPECT_GE(peak, 200.0) << "damage reaches (nearly) full white";
        fractions.push_back(lit);
    }
    // Converted to std::string because comparing two const char pointers would compare addresses,
    // not text.
    if (std::string(c.name) == "dust") {
        // Most specks light 10 % to 25 % of their image.
        const auto usual = std::count_if(fractions.begin(), fractions.end(), [](double f) { return f >= 0.10 && f <= 0.25; });
        // A strict majority, also for odd counts: of 201 images, at least 101 must lie in the
        // range.
        EXPECT_GT(usual, static_cast<long>(fractions.size() / 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, DamageMasks,
                         testing::Values(DamageCase{"dust", velgrane::assets::dust, 0.02, 0.51},
                                         DamageCase{"hairs", velgrane::assets::hairs, 0.01, 0.22},
                                         DamageCase{"scratches", velgrane::assets::scratches, 0.01, 0.08}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScratchMasks, NarrowCentredLinesOverMostOfTheHeight)
{
    int index = 0;
    for (const auto& png : velgrane::assets::scratches()) {
        SCOPED_TRACE(index++);
        // From here on only the mask matters: 255 where the green value is above 16, 0 elsewhere.
        const cv::Mat lit = channel(decode(png), 1) > 16;
        // Both vectors start out all false. The scan marks each row and column that holds at least
        // one lit pixel, which projects the scratch onto the two axes.
        std::vector<bool> rows(lit.rows), cols(lit.cols);
        for (int y = 0; y < lit.rows; ++y)
            for (int x = 0; x < lit.cols; ++x)
                if (lit.at<std::uint8_t>(y, x)) {
                    rows[y] = true;
                    cols[x] = true;
                }
        const auto first_row = std::find(rows.begin(), rows.end(), true) - rows.begin();
        // Turns a reverse position back into a forward index: with 10 rows and the last lit one at
        // 7, the reverse search stops after 2 steps, and 10 - 2 - 1 = 7. An image with no lit
        // pixel gives -1 here and the row count above, so the extent becomes -1 and fails the
        // lower bound.
        const auto last_row = rows.rend() - std::find(rows.rbegin(), rows.rend(), true) - 1;
        // Both rows are inclusive, hence the + 1. In an image of 512 rows the scratch may span 384
        // to 486 of them.
        const double extent = static_cast<double>(last_row - first_row + 1) / lit.rows;
        EXPECT_GE(extent, 0.75);
        EXPECT_LE(extent, 0.95);
        const auto first_col = std::find(cols.begin(), cols.end(), true) - cols.begin();
        const auto last_col = cols.rend() - std::find(cols.rbegin(), cols.rend(), true) - 1;
        // Multiplying before dividing keeps the integer arithmetic from collapsing to zero. For
        // 128 columns the lit ones must lie within 38 to 89.
        EXPECT_GE(first_col, lit.cols * 3 / 10);
        EXPECT_LE(last_col, lit.cols * 7 / 10);
    }
}

// ---- Film gates -------------------------------------------------------------------------------

struct GateCase {
    const char* part;
    // x0 and y0 are the first column and row of the window, x1 and y1 lie one past the last. The
    // corner walks therefore start at x1 - 1 and y1 - 1.
    int x0, x1, y0, y1; // picture window in the gate image
    // First and last column of the strip that holds the perforations. The perforation test allows
    // three more columns on either side for soft fringes.
    int band_left, band_right;
    int holes; // opaque runs along the middle of the hole band
    std::function<const image_set&()> normal, sharp, rounded, empty, perforations_a, perforations_b;
};

// Pastes the format name into six function names. Their order must match the order of the last six
// members of GateCase: all six have the same type, so a swapped pair would still compile and test
// the wrong images.
#define GATE_SETS(format)                                                                         \
    velgrane::assets::gate_##format##_neat_normal, velgrane::assets::gate_##format##_neat_sharp,  \
        velgrane::assets::gate_##format##_neat_rounded, velgrane::assets::gate_##format##_empty,  \
        velgrane::assets::gate_##format##_perforations_a, velgrane::assets::gate_##format##_perforations_b

// Positions are pixels of the full-size gate images. The first string also becomes the test name
// suffix, so it may hold only letters, digits and underscores, and each one must be unique.
const GateCase gate_cases[] = {
    {"super_8mm_133", 780, 3640, 50, 2204, 273, 849, 1, GATE_SETS(super_8mm_133)},
    {"standard_16mm_137", 620, 3490, 50, 2204, 99, 565, 2, GATE_SETS(standard_16mm_137)},
    {"super_16mm_166", 580, 4260, 50, 2204, 99, 565, 2, GATE_SETS(super_16mm_166)},
    {"ultra_16mm_185", 380, 3740, 200, 2050, 99, 565, 2, GATE_SETS(ultra_16mm_185)},
    {"academy_super_35mm_137", 620, 3490, 50, 2204, 227, 559, 4, GATE_SETS(academy_super_35mm_137)},
    {"widescreen_35mm_185", 624, 3490, 36, 1616, 227, 559, 3, GATE_SETS(widescreen_35mm_185)},
    {"ultra_panavision_65mm_276", 590, 7800, 50, 2750, 227, 559, 5, GATE_SETS(ultra_panavision_65mm_276)},
};

void PrintTo(const GateCase& c, std::ostream* out) { *out << c.part; }

class GateImages : public testing::TestWithParam<GateCase> {};

// Takes x before y, while Mat::at wants the row first. The caller must keep the point inside the
// image, since at checks its range only in debug builds.
std::uint8_t alpha_at(const cv::Mat& image, int x, int y) { return image.at<cv::Vec4b>(y, x)[3]; }

// Corner radius of the window at one corner, from where the diagonal walk from the window's
// corner point first meets a mostly transparent pixel: that point lies r (1 - 1/sqrt 2) inside.
double corner_radius(const cv::Mat& image, int cx, int cy, int dx, int dy)
{
    // Whole steps make the estimate coarse: one step is worth about 3.4 pixels of radius. A true
    // radius of 90 lies 26.4 steps in, is met at t = 27 and reads as about 92. If 400 steps find
    // no transparent pixel, the huge return value fails any upper bound.
    for (int t = 0; t < 400; ++t)
        if (alpha_at(image, cx + dx * t, cy + dy * t) < 128)
            return t / (1.0 - 1.0 / std::sqrt(2.0));
    return 1e9;
}

TEST_P(GateImages, EdgeShapesAreOpaqueBlackAroundTheTransparentWindow)
{
    const GateCase& c = GetParam();
    struct Shape {
        const char* name;
        const image_set& set;
        double min_radius, max_radius;
    };
    // In diagonal steps these ranges mean 3 to 17 for the sharp corners, 24 to 29 for the normal
    // ones and 59 to 93 for the rounded ones, so no two shapes can pass for each other.
    for (const Shape& shape : {Shape{"neat_sharp", c.sharp(), 10, 60}, Shape{"neat_normal", c.normal(), 80, 100},
                               Shape{"neat_rounded", c.rounded(), 200, 320}}) {
        SCOPED_TRACE(shape.name);
        // An assertion rather than an expectation, because front() below needs a set that isn't
        // empty.
        ASSERT_EQ(shape.set.size(), 10u);
        const cv::Mat image = decode(shape.set.front());
        ASSERT_EQ(image.type(), CV_8UC4);
        const int w = image.cols, h = image.rows;
        // Covers the colour of transparent pixels too: the window must hold black under its zero
        // alpha, so filtering across the edge can't bring in another colour.
        EXPECT_EQ(cv::countNonZero(channel(image, 0)) + cv::countNonZero(channel(image, 1)) +
                      cv::countNonZero(channel(image, 2)),
                  0)
            << "the gate is black";
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}})
            EXPECT_EQ(alpha_at(image, x, y), 255) << "image corner " << x << "," << y;
        // For super_8mm_133 the centre is (2210, 1127). The edge probes below reuse mx and my,
        // which keeps them far from the rounded corners.
        const int mx = (c.x0 + c.x1) / 2, my = (c.y0 + c.y1) / 2;
        EXPECT_EQ(alpha_at(image, mx, my), 0) << "window centre";
        // Eight pixels either side of each window edge: transparent inside, opaque outside.
        constexpr int m = 8;
        for (const auto& [inside, outside] :
             {std::pair{cv::Point(c.x0 + m, my), cv::Point(c.x0 - m, my)},
              std::pair{cv::Point(c.x1 - m, my), cv::Point(c.x1 + m, my)},
              std::pair{cv::Point(mx, c.y0 + m), cv::Point(mx, c.y0 - m)},
              std::pair{cv::Point(mx, c.y1 - m), cv::Point(mx, c.y1 + m)}}) {
            EXPECT_EQ(alpha_at(image, inside.x, inside.y), 0) << inside;
            // Where the window ends less than eight pixels from the image border, the outer point
            // falls off the picture and can't be read.
            if (outside.x >= 0 && outside.y >= 0 && outside.x < w && outside.y < h) {
                EXPECT_EQ(alpha_at(image, outside.x, outside.y), 255) << outside;
            }
        }
        // A soft edge about six pixels wide across the left window edge.
        int soft = 0;
        // Counts partly transparent pixels among the 40 columns around the edge; each comparison
        // adds 0 or 1. The lower bound rejects a hard edge, the upper one a blurred edge.
        for (int x = c.x0 - 20; x < c.x0 + 20; ++x)
            soft += alpha_at(image, x, my) > 0 && alpha_at(image, x, my) < 255;
        EXPECT_GE(soft, 3);
        EXPECT_LE(soft, 10);
        // Each entry is a window corner and the diagonal direction that leads into the window from
        // it.
        for (const auto& [x, y, dx, dy] : {std::tuple{c.x0, c.y0, 1, 1}, std::tuple{c.x1 - 1, c.y0, -1, 1},
                                            std::tuple{c.x0, c.y1 - 1, 1, -1}, std::tuple{c.x1 - 1, c.y1 - 1, -1, -1}}) {
            const double r = corner_radius(image, x, y, dx, dy);
            EXPECT_GE(r, shape.min_radius) << "corner " << x << "," << y;
            EXPECT_LE(r, shape.max_radius) << "corner " << x << "," << y;
        }
    }
}

TEST_P(GateImages, VariantsOfAShapeDifferSlightlyAlongTheEdge)
{
    const GateCase& c = GetParam();
    const cv::Mat first = channel(decode(c.normal()[0]), 3);
    const cv::Mat second = channel(decode(c.normal()[1]), 3);
    // The share of alpha values that differ at all, by however little. Identical variants fail the
    // lower bound, and a window that moved or changed its shape widely fails the upper one.
    const double differing = cv::countNonZero(first != second) / static_cast<double>(first.total());
    EXPECT_GT(differing, 0.002);
    EXPECT_LT(differing, 0.03);
}

TEST_P(GateImages, OffIsOneFullyTransparentImage)
{
    const GateCase& c = GetParam();
    ASSERT_EQ(c.empty().size(), 1u);
    const cv::Mat image = decode(c.empty().front());
    ASSERT_EQ(image.type(), CV_8UC4);
    // Switching the gate off must not change the image size.
    EXPECT_EQ(image.size(), decode(c.normal().front()).size());
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    // The colour here is white under zero alpha, unlike the edge shapes, which are black
    // throughout. Each term counts the pixels that break the rule for its plane.
    EXPECT_EQ(cv::countNonZero(planes[0] != 255) + cv::countNonZero(planes[1] != 255) +
                  cv::countNonZero(planes[2] != 255) + cv::countNonZero(planes[3]),
              0);
}

TEST_P(GateImages, PerforationSetsShareTheirHolesInBlackAndWhite)
{
    const GateCase& c = GetParam();
    ASSERT_EQ(c.perforations_a().size(), 10u);
    ASSERT_EQ(c.perforations_b().size(), 10u);
    const cv::Mat a = decode(c.perforations_a().front()), b = decode(c.perforations_b().front());
    ASSERT_EQ(a.type(), CV_8UC4);
    ASSERT_EQ(b.type(), CV_8UC4);
    const cv::Mat alpha = channel(a, 3);
    ASSERT_EQ(cv::countNonZero(alpha != channel(b, 3)), 0) << "A and B have one alpha layout";
    // 255 where anything shows. ANDed with a plane it keeps the plane's values there and clears
    // the rest, so the colour of fully transparent pixels isn't judged.
    const cv::Mat seen = alpha > 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cv::countNonZero(channel(a, i) & seen), 0) << "holes of A are black";
        EXPECT_EQ(cv::countNonZero((channel(b, i) != 255) & seen), 0) << "holes of B are white";
    }
    // Everything opaque or fringed lies in the hole band.
    for (int x = 0; x < alpha.cols; ++x)
        if (x < c.band_left - 3 || x > c.band_right + 3) {
            // For a band from 99 to 565, columns 96 to 568 may hold alpha and the others must be
            // empty.
            ASSERT_EQ(cv::countNonZero(alpha.col(x)), 0) << "column " << x;
        }
    // One column through the middle of the band is enough to find the holes. Only full alpha
    // counts, so the soft rows at a hole's edge don't lengthen its run.
    std::vector<bool> opaque(alpha.rows);
    const int middle = (c.band_left + c.band_right) / 2;
    for (int y = 0; y < alpha.rows; ++y)
        opaque[y] = alpha.at<std::uint8_t>(y, middle) == 255;
    const auto holes = runs(opaque);
    // Must stop the test on a mismatch, as the branches below index the runs by the expected
    // count.
    ASSERT_EQ(static_cast<int>(holes.size()), c.holes);
    if (c.holes == 1) {
        EXPECT_NEAR(holes[0].first, 783, 5);
        EXPECT_NEAR(holes[0].second, 1508, 5);
    } else if (c.holes == 2) {
        // One hole cut in half by the frame line.
        EXPECT_EQ(holes[0].first, 0);
        // The upper half ends near row 191 and the lower half starts near 2081. The outer ends are
        // compared exactly, because both halves must touch the image border without a gap.
        EXPECT_NEAR(holes[0].second, 191, 5);
        EXPECT_NEAR(holes[1].first, 2081, 5);
        EXPECT_EQ(holes[1].second, alpha.rows - 1);
    } else {
        for (std::size_t i = 0; i < holes.size(); ++i) {
            // Three or more holes are checked by height and pitch, not by position: each is about
            // 220 rows high and starts about 561 rows after the one before.
            EXPECT_NEAR(holes[i].second - holes[i].first + 1, 220, 8) << "hole " << i;
            if (i > 0) {
                EXPECT_NEAR(holes[i].first - holes[i - 1].first, 561, 4) << "hole " << i;
            }
        }
    }
    const cv::Mat next = channel(decode(c.perforations_a()[1]), 3);
    EXPECT_GT(cv::countNonZero(alpha != next), 0) << "variants differ";
}

// The overscan pass reads its pieces past their own size, where their edge texels repeat over
// the picture: the right column of every strip and the rows where the top piece is cut off
// (a quarter of the height, with a margin for resampling and defocus) in the middle half of
// the width must be fully transparent.
TEST_P(GateImages, PiecesAreTransparentWhereTheirEdgesRepeatOverThePicture)
{
    const GateCase& c = GetParam();
    for (const image_set* set : {&c.perforations_a(), &c.perforations_b()}) {
        for (std::size_t i = 0; i < set->size(); ++i) {
            // Each strip of both sets is checked, as the holes vary from strip to strip.
            const cv::Mat alpha = channel(decode((*set)[i]), 3);
            EXPECT_EQ(cv::countNonZero(alpha.col(alpha.cols - 1)), 0) << "strip " << i;
        }
    }
    constexpr int margin = 16;
    for (const image_set* set : {&c.normal(), &c.sharp(), &c.rounded()}) {
        const cv::Mat alpha = channel(decode(set->front()), 3);
        const int cut = alpha.rows / 4;
        // The band is centred on the cut and spans the middle half of the width: with 2160 rows
        // the cut is at 540 and the band covers rows 524 to 555.
        const cv::Rect band(alpha.cols / 4, cut - margin, alpha.cols / 2, 2 * margin);
        EXPECT_EQ(cv::countNonZero(alpha(band)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, GateImages, testing::ValuesIn(gate_cases),
                         [](const auto& info) { return std::string(info.param.part); });

// ---- False colours ----------------------------------------------------------------------------

cv::Mat false_color_image(const std::vector<velgrane::overlay::image_entry>& table)
{
    // Uses the first entry of the table, which therefore must not be empty. The bytes are copied
    // because decode takes a vector.
    const auto& entry = table.front();
    return decode(std::vector<std::uint8_t>(entry.data, entry.data + entry.size));
}

TEST(FalseColorImages, GradientIsAnOpaqueGreyRampInATransparentPicture)
{
    const cv::Mat image = false_color_image(velgrane::overlay::false_color_gradient_images());
    ASSERT_EQ(image.type(), CV_8UC4);
    ASSERT_EQ(image.size(), cv::Size(3840, 2160));
    // Counting the mismatches gives one failure message instead of up to 8.3 million.
    int wrong = 0;
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            const cv::Vec4b p = image.at<cv::Vec4b>(y, x);
            if (x >= 163 && x <= 222 && y >= 151 && y <= 2008) {
                // Falls linearly from 255 at row 151 to 0 at row 2008, which is 1857 steps. Row
                // 1080 gives 255 * 928 / 1857 = 127.4, rounded to 127.
                const auto grey = static_cast<std::uint8_t>(std::lround(255.0 * (2008 - y) / 1857.0));
                wrong += p != cv::Vec4b(grey, grey, grey, 255);
            } else {
                // Outside the ramp only alpha is checked, so the colour there is free.
                wrong += p[3] != 0;
            }
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(image.at<cv::Vec4b>(151, 190), cv::Vec4b(255, 255, 255, 255));
    EXPECT_EQ(image.at<cv::Vec4b>(2008, 190), cv::Vec4b(0, 0, 0, 255));
}

TEST(FalseColorImages, ScaleIsAGreyPanelWithNumeralsAndTicks)
{
    const cv::Mat image = false_color_image(velgrane::overlay::false_color_scale_images());
    ASSERT_EQ(image.type(), CV_8UC4);
    ASSERT_EQ(image.size(), cv::Size(3840, 2160));
    const cv::Mat alpha = channel(image, 3);
    // Column 163 is where the gradient ramp begins, so the panel and its ticks end right beside it
    // and never cover it.
    EXPECT_EQ(cv::countNonZero(alpha.colRange(163, image.cols)), 0) << "picture area transparent";
    EXPECT_EQ(cv::countNonZero(alpha.rowRange(0, 105)) + cv::countNonZero(alpha.rowRange(2055, image.rows)), 0);
    EXPECT_EQ(image.at<cv::Vec4b>(600, 80), cv::Vec4b(127, 127, 127, 129)) << "panel";
    EXPECT_EQ(alpha.at<std::uint8_t>(105, 0), 0) << "rounded corner";
    // Ten rows each. The first tick starts at the ramp's top row, 151, and the last ends at its
    // bottom row, 2008, so the outer edges mark the ends of the ramp.
    for (const auto& [top, bottom] : {std::pair{151, 160}, std::pair{1096, 1105}, std::pair{1999, 2008}})
        for (int y = top; y <= bottom; ++y)
            for (int x = 145; x <= 162; ++x)
                ASSERT_EQ(image.at<cv::Vec4b>(y, x), cv::Vec4b(255, 255, 255, 255)) << "tick at " << x << "," << y;

    // White ink left of the ticks: three numerals at their rows, "109" widest, "0" narrowest.
    std::vector<bool> ink_rows(image.rows);
    std::vector<int> widths;
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < 140; ++x) {
            const cv::Vec4b p = image.at<cv::Vec4b>(y, x);
            // Both limits lie above the panel's grey of 127 and alpha of 129, so only the white
            // ink counts. Stopping at column 140 keeps out the ticks, which start at 145.
            ink_rows[y] = ink_rows[y] || (p[0] > 200 && p[3] > 200);
        }
    const auto numerals = runs(ink_rows);
    ASSERT_EQ(numerals, (std::vector<std::pair<int, int>>{{148, 185}, {1083, 1120}, {1974, 2011}}));
    for (const auto& [top, bottom] : numerals) {
        // Starts out inverted, so the first ink pixel found sets both ends.
        int left = 140, right = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = 0; x < 140; ++x)
                if (image.at<cv::Vec4b>(y, x)[0] > 200 && image.at<cv::Vec4b>(y, x)[3] > 200) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        // One less than the inclusive width, which doesn't matter as the widths are only compared
        // with each other.
        widths.push_back(right - left);
    }
    EXPECT_GT(widths[0], widths[1]);
    EXPECT_GT(widths[1], widths[2]);
}

} // namespace
