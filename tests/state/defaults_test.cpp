/*
 * Pins the values that a default-constructed state holds, section by section. Each test builds a
 * table of rows pairing a member with its expected value and hands it to expect_rows, which
 * compares both the kind and the content of each pair. Helpers supply the parts that recur, namely
 * LUT references and stream spaces. Two expectations, the film damage list and the overscan
 * format, are read from the asset defaults at run time instead of being fixed here. A changed
 * default therefore needs the matching row changed with it.
 */
#include "field_table.h"

#include "state/asset_defaults.h"
#include "state/state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace velgrane {
namespace {

using test::cut;
using test::expect_rows;
using test::i;
using test::range;
using test::unit;
using std::string;

// The largest 64-bit unsigned value, with all bits set. A LUT reference holds it as its id_hash
// until a lookup has filled it in.
constexpr std::uint64_t unresolved = 18446744073709551615ull;

// Builds the rows for an untouched LUT reference. The name becomes a prefix, so "profile" yields
// "profile.id", "profile.is_exist" and so on, which keeps failures apart when several references
// are checked.
std::vector<test::Row> lut_rows(const string& name, const states::CLutFile& lut)
{
    return {
        {name + ".id", lut.id, string()},
        {name + ".is_exist", lut.is_exist, false},
        {name + ".normalize", lut.normalize, true},
        {name + ".id_hash", lut.id_hash, unresolved},
        {name + ".local_path", lut.local_path, string()},
        {name + ".cache_dir_path", lut.cache_dir_path, string()},
        {name + ".storage_dir_path", lut.storage_dir_path, string()},
    };
}

// With a tolerance of zero the comparison is exact: an element that is off by the smallest float
// step already makes the matrix count as different from the identity.
bool is_identity(const math::float4x4& m)
{
    return arma::approx_equal(m, math::float4x4(arma::fill::eye), "absdiff", 0.0f);
}

// Used for both the input space and its default space, which start out equal. The caller sets a
// SCOPED_TRACE first, because the row names here do not say which of the two is being checked.
void expect_default_space(const StreamSpace& space)
{
    // The space type and the two gamma and log switches go through i(), so that both columns hold
    // a signed 64-bit integer; rows whose kinds differ fail even when the numbers agree.
    expect_rows({
        {"type", i(static_cast<std::int32_t>(space.type)), i(0)},
        {"expandable", space.expandable, false},
        {"id", space.id, string("rec_709_g22")},
        {"name", space.name, string("Rec.709")},
        {"transform_func.is_identity", space.transform_func.is_identity, true},
        {"transform_func.gamma.enabled", i(space.transform_func.cs_params.gamma.enabled), i(0)},
        {"transform_func.log.enabled", i(space.transform_func.cs_params.log.enabled), i(0)},
        {"transform_lut.is_identity", space.transform_lut.is_identity, true},
    });
    EXPECT_TRUE(is_identity(space.transform_func.cs_forward_matrix));
    EXPECT_TRUE(is_identity(space.transform_func.cs_inverse_matrix));
    // Every transfer parameter is zero, not only the switches.
    const auto& gamma = space.transform_func.cs_params.gamma;
    const auto& log = space.transform_func.cs_params.log;
    // The list holds copies of the values, so a failure shows the number found but not which
    // parameter it came from.
    for (float v : {gamma.base, gamma.lin_side_break, gamma.lin_side_coeff, gamma.lin_side_offset,
             gamma.lin_side_slope, gamma.gamma_side_break, log.base, log.log_side_slope,
             log.log_side_offset, log.lin_side_slope, log.lin_side_offset, log.lin_side_break,
             log.log_side_break, log.linear_slope, log.linear_offset, log.log2_base}) {
        EXPECT_EQ(v, 0.0f);
    }
    // An unused LUT is not all zeros: it has size 1 and 4 channels while its data pointer is null.
    // Code that derives a buffer length from size and channels must look at enabled or data first.
    for (const auto* lut : {&space.transform_lut.forward, &space.transform_lut.inverse}) {
        EXPECT_FALSE(lut->enabled);
        EXPECT_EQ(lut->size, 1u);
        EXPECT_EQ(lut->channels, 4u);
        EXPECT_EQ(lut->data, nullptr);
    }
}

// GoogleTest constructs a new fixture object for each test, so s is freshly default-constructed
// every time and nothing a test does to it can reach another test.
class DefaultsTest : public ::testing::Test {
protected:
    State s;
};

TEST_F(DefaultsTest, RootAndInput)
{
    const auto& in = s.input;
    // Kept as a named vector instead of being passed on directly, because the rows of the camera
    // profile are appended before the comparison. For a mapped value the first number is the
    // setting, the next two its bounds and the last two the output bounds: range(50, 0, 100, 0, 6)
    // is a setting of 50 within 0 to 100 with outputs from 0 to 6.
    auto rows = std::vector<test::Row>{
        {"state.enabled", s.enabled, true},
        {"include", in.include, true},
        {"enabled", in.enabled, false},
        {"precision_half", in.precision_half, true},
        {"space_active", in.space_active, true},
        {"camera.include", in.camera.include, true},
        {"camera.enabled", in.camera.enabled, true},
        {"camera.exposure.enabled", in.camera.exposure.enabled, true},
        {"camera.exposure.compensation", in.camera.exposure.compensation, 0.0f},
        {"camera.exposure.min", in.camera.exposure.min, -3.0f},
        {"camera.exposure.max", in.camera.exposure.max, 3.0f},
        {"camera.exposure.delim", in.camera.exposure.delim, 4.0f},
        {"wb.temperature", in.wb.temperature, range(0, -100, 100, -0.8f, 0.8f)},
        {"wb.tint", in.wb.tint, range(0, -100, 100, -0.8f, 0.8f)},
        {"ca_reduction.include", in.ca_reduction.include, true},
        {"ca_reduction.enabled", in.ca_reduction.enabled, false},
        {"ca_reduction.basic_size", in.ca_reduction.basic_size, 720.0f},
        {"ca_reduction.amount", in.ca_reduction.amount, range(50, 0, 100, 0, 1)},
        {"ca_reduction.details", in.ca_reduction.details, range(50, 0, 100, 0, 6)},
        {"developer.include", in.developer.include, true},
        {"developer.enabled", in.developer.enabled, false},
        {"developer.contrast", in.developer.contrast, range(0, -100, 100, -1, 1)},
        {"developer.midtone_point", in.developer.midtone_point, range(0, -50, 50, -0.5f, 0.5f)},
        {"developer.color_contrast", in.developer.color_contrast, range(100, 0, 100, 0, 1)},
        {"developer.color_boost", in.developer.color_boost, range(0, -100, 100, -1, 1)},
    };
    // The seven LUT rows join the same table, so a single call reports the differences in both
    // groups.
    auto lut = lut_rows("camera.profile", in.camera.profile);
    rows.insert(rows.end(), lut.begin(), lut.end());
    expect_rows(rows);
    {
        SCOPED_TRACE("space");
        expect_default_space(in.space);
    }
    {
        SCOPED_TRACE("default_space");
        expect_default_space(in.default_space);
    }
}

TEST_F(DefaultsTest, FilmAndPrintMedia)
{
    // The two profiles differ only in whether they compress.
    for (const auto& [name, film, compresses] :
        {std::tuple{"film", &s.film, true}, std::tuple{"print_media", &s.print_options.print_media, false}}) {
        // The row names are the same in both passes, so the trace is what tells a film failure
        // from a print media failure.
        SCOPED_TRACE(name);
        // The third element of the tuple is used as the expected compression_enabled: true for the
        // film and false for the print medium. The other rows are shared, so a default that is
        // changed for one profile only has to be split out like this one.
        auto rows = std::vector<test::Row>{
            {"include", film->include, true},
            {"enabled", film->enabled, true},
            {"compensate_paper", film->compensate_paper, false},
            {"iso_index", film->iso_index, 0.0f},
            {"opacity", film->opacity, range(100, 0, 100, 0, 1)},
            {"compression_enabled", film->compression_enabled, compresses},
            {"compression_impact", film->compression_impact, range(100, 0, 100, 0, 1)},
        };
        auto lut = lut_rows("profile", film->profile);
        rows.insert(rows.end(), lut.begin(), lut.end());
        expect_rows(rows);
    }
}

TEST_F(DefaultsTest, FilmCompressionAndExpand)
{
    const auto& c = s.film_compression;
    const auto& e = s.expand;
    // Cut members carry a value with two bounds and no output range. For white_point, cut(100, 50,
    // 120) means a value of 100 that starts inside its bounds of 50 to 120, not at the upper one.
    expect_rows({
        {"film_compression.include", c.include, true},
        {"film_compression.enabled", c.enabled, false},
        {"film_compression.impact", c.impact, range(60, 0, 100, 0, 1)},
        {"film_compression.white_point", c.white_point, cut(100, 50, 120)},
        {"film_compression.range", c.range, range(30, 0, 100, 0, 0.9f)},
        {"film_compression.color_density", c.color_density, range(50, 0, 100, 0, 1)},
        {"expand.include", e.include, true},
        {"expand.enabled", e.enabled, true},
        {"expand.auto_enabled", e.auto_enabled, false},
        {"expand.blacks", e.blacks, cut(0, -20, 30)},
        {"expand.whites", e.whites, cut(100, 30, 120)},
        {"expand.value.mode", i(static_cast<std::int32_t>(e.value.mode)), i(0)},
        {"expand.value.impact", e.value.impact, 1.0f},
        {"expand.clipping.low", e.clipping.low, 0.001f},
        {"expand.clipping.high", e.clipping.high, 0.001f},
    });
}

TEST_F(DefaultsTest, Print)
{
    const auto& p = s.print_options;
    // The color head and toning are nested in the print options, so the references only shorten
    // the rows below; they point into the fixture's state and copy nothing.
    const auto& h = p.color_head;
    const auto& t = p.toning;
    // Print is enabled by default while its color head and toning are not. The three toning ranges
    // are not alike: shadows and highlights have outputs from -0.8 to 0.8, midtones only from
    // -0.65 to 0.65. The print model is an enumeration and is compared by its number, so
    // renumbering the enumerators breaks this row.
    expect_rows({
        {"include", p.include, true},
        {"enabled", p.enabled, true},
        {"cineon_print_space", p.cineon_print_space, false},
        {"print_density", p.print_density, 4.0f},
        {"exposure", p.exposure, 0.0f},
        {"tonal_contrast", p.tonal_contrast, range(0, -50, 50, -0.5f, 0.5f)},
        {"color_density", p.color_density, range(0, -100, 100, -1, 1)},
        {"saturation", p.saturation, range(100, 0, 100, 0, 1)},
        {"print_film_emulation", p.print_film_emulation, false},
        {"print_model", i(static_cast<std::int32_t>(p.print_model)), i(200)},
        {"color_head.include", h.include, true},
        {"color_head.enabled", h.enabled, false},
        {"color_head.yellow", h.yellow, range(0, -50, 50, -1, 1)},
        {"color_head.magenta", h.magenta, range(0, -50, 50, -1, 1)},
        {"color_head.cyan", h.cyan, range(0, -50, 50, -1, 1)},
        {"color_head.preserve_exposure", h.preserve_exposure, range(100, 0, 100, 0, 1)},
        {"color_head.blending.mode", i(static_cast<std::int32_t>(h.blending.mode)), i(0)},
        {"color_head.blending.opacity", h.blending.opacity, range(100, 0, 100, 0, 1)},
        {"color_head.preserve_density", h.preserve_density, false},
        {"color_head.colors_gang", h.colors_gang, false},
        {"toning.enabled", t.enabled, false},
        {"toning.shadows", t.shadows, range(0, -100, 100, -0.8f, 0.8f)},
        {"toning.midtones", t.midtones, range(0, -100, 100, -0.65f, 0.65f)},
        {"toning.highlights", t.highlights, range(0, -100, 100, -0.8f, 0.8f)},
    });
}

TEST_F(DefaultsTest, Grain)
{
    const auto& g = s.grain_options;
    // The resolution factor has its bounds reversed: range(75, 100, 0, 0.1f, 16) is a setting of
    // 75 whose min is 100 and whose max is 0, so min is not the smaller number here. Code that
    // clamps between min and max must allow for that. Amount, the three tonal zones and color use
    // unit(), as these members have bounds but no output range.
    expect_rows({
        {"include", g.include, true},
        {"enabled", g.enabled, true},
        {"canvas_size.width", g.canvas_size.width, 5200.0f},
        {"canvas_size.height", g.canvas_size.height, 3100.0f},
        {"scale", g.scale, range(1, 1, 48, 1, 2.5f)},
        {"amount", g.amount, unit(20, 0, 100)},
        {"shadows", g.shadows, unit(50, 0, 100)},
        {"midtones", g.midtones, unit(75, 0, 100)},
        {"highlights", g.highlights, unit(50, 0, 100)},
        {"color", g.color, unit(50, 0, 100)},
        {"resolution_factor", g.resolution_factor, range(75, 100, 0, 0.1f, 16)},
        {"cluster_size", g.cluster_size, 1.6f},
        {"rotation", g.rotation, 1.0f},
        {"is_colored", g.is_colored, true},
        {"is_clustered", g.is_clustered, true},
        {"resolution_type", i(g.resolution_type), i(0)},
        {"type", i(g.type), i(0)},
    });
}

TEST_F(DefaultsTest, Halation)
{
    const auto& h = s.halation_options;
    // Input and output bounds need not start at the same number. The low and high exposures share
    // the input bounds 0 to 100, but their outputs are 0 to 0.95 and 0.05 to 1, and power starts
    // its outputs at -0.5. Swapping the rows of low and high would thus fail even with equal
    // settings.
    expect_rows({
        {"include", h.include, true},
        {"enabled", h.enabled, false},
        {"basic_size", h.basic_size, 1080.0f},
        {"mask_view.mode", h.mask_view.mode, false},
        {"mask_view.level", h.mask_view.level, 1.0f},
        {"exposure.threshold", h.exposure.threshold, range(80, 0, 100, 0, 1)},
        {"exposure.low", h.exposure.low, range(0, 0, 100, 0, 0.95f)},
        {"exposure.high", h.exposure.high, range(80, 0, 100, 0.05f, 1)},
        {"local_diffusion", h.local_diffusion, range(15, 0, 100, 0, 16)},
        {"hue", h.hue, range(50, 0, 100, 0, 1)},
        {"power", h.power, range(40, 0, 100, -0.5f, 2)},
        {"smoothness", h.smoothness, range(0, 0, 100, 0, 1)},
        {"blue_compensation", h.blue_compensation, range(0, 0, 100, 0, 1)},
        {"global_diffusion", h.global_diffusion, range(15, 0, 100, 0, 1.5f)},
        {"opacity", h.opacity, range(80, 0, 100, 0, 1)},
    });
}

TEST_F(DefaultsTest, Bloom)
{
    const auto& b = s.bloom_options;
    // Most settings here are mapped ranges, but the edge mask sizes and the bloom thresholds are
    // plain floats with no bounds attached. The thresholds hold their limits as separate members:
    // an upper value of 80 between 0 and 100.
    expect_rows({
        {"include", b.include, true},
        {"enabled", b.enabled, false},
        {"basic_size", b.basic_size, 1080.0f},
        {"mask_view.mode", b.mask_view.mode, false},
        {"mask_view.level", b.mask_view.level, 1.0f},
        {"lights_mask_level", b.lights_mask_level, range(100, 0, 100, 0, 1)},
        {"edges_mask.edge_radius", b.edges_mask.edge_radius, 5.0f},
        {"edges_mask.edge_width", b.edges_mask.edge_width, 4.0f},
        {"edges_mask.edge_strength", b.edges_mask.edge_strength, 2.0f},
        {"edges_mask.details_radius", b.edges_mask.details_radius, range(50, 0, 100, 0, 1)},
        {"bloom.thresholds.upper_value", b.bloom.thresholds.upper_value, 80.0f},
        {"bloom.thresholds.min", b.bloom.thresholds.min, 0.0f},
        {"bloom.thresholds.max", b.bloom.thresholds.max, 100.0f},
        {"bloom.diffusion_amount", b.bloom.diffusion_amount, range(70, 0, 100, 0, 1)},
        {"bloom.brightness_amplify", b.bloom.brightness_amplify, range(50, 0, 100, 0, 1.1f)},
        {"bloom.inverse_mask.edge_radius", b.bloom.inverse_mask.edge_radius, 32.0f},
        {"falloff", b.falloff, range(30, 0, 100, 0, 1)},
        {"saturation", b.saturation, range(100, 0, 100, 0, 1)},
        {"impact", b.impact, range(60, 0, 100, 0, 1)},
    });
}

TEST_F(DefaultsTest, Vignette)
{
    const auto& v = s.vignette_options;
    // The exposure setting starts at -0.25 inside bounds of -2 to 2, while its outputs run from 0
    // to 1. The coordinates are read through get(), since the row needs a plain float and not the
    // wrapper that holds it.
    expect_rows({
        {"include", v.include, true},
        {"enabled", v.enabled, false},
        {"mask_view.mode", v.mask_view.mode, false},
        {"mask_view.level", v.mask_view.level, 1.0f},
        {"gradient[0]", v.gradient[0], range(50, 0, 100, 0, 1)},
        {"gradient[1]", v.gradient[1], range(100, 0, 100, 0, 1)},
        {"exposure", v.exposure, range(-0.25f, -2, 2, 0, 1)},
        {"position.coord.x", v.position.coord.x.get(), 0.0f},
        {"position.coord.y", v.position.coord.y.get(), 0.0f},
        {"position.in_progress", v.position.in_progress, false},
        {"ratio", v.ratio, range(0, -100, 100, 0, 1)},
        {"opacity", v.opacity, range(100, 0, 100, 0, 1)},
    });
}

TEST_F(DefaultsTest, FilmDamageAndBreath)
{
    const auto& d = s.film_damage;
    const auto& b = s.film_breath;
    // Film damage and film breath differ in their include default: true for damage, false for
    // breath. Periods and lengths are integers and go through i(). The total damage amount is
    // centred: a setting of 0 within -50 to 50 sits midway, as 1 does within its outputs of 0.5 to
    // 1.5.
    expect_rows({
        {"film_damage.include", d.include, true},
        {"film_damage.enabled", d.enabled, false},
        {"film_damage.period", i(d.period), i(1)},
        {"film_damage.length", i(d.length), i(120)},
        {"film_damage.period_jitter", d.period_jitter, true},
        {"film_damage.amount_jitter", d.amount_jitter, true},
        {"film_damage.freeze", d.freeze, false},
        {"film_damage.opacity", d.opacity, range(100, 0, 100, 0, 1)},
        {"film_damage.chromaticity", d.chromaticity, range(100, 0, 100, 0, 1)},
        {"film_damage.total_amount", d.total_amount, range(0, -50, 50, 0.5f, 1.5f)},
        {"film_breath.include", b.include, false},
        {"film_breath.enabled", b.enabled, false},
        {"film_breath.period", i(b.period), i(3)},
        {"film_breath.length", i(b.length), i(24)},
        {"film_breath.exposure", b.exposure.impact, range(10, 0, 100, 0, 0.2f)},
        {"film_breath.contrast", b.contrast.impact, range(10, 0, 100, 0, 4)},
        {"film_breath.color", b.color.impact, range(10, 0, 100, 0, 5)},
        {"film_breath.impact", b.impact, range(100, 0, 100, 0, 1)},
    });
    // The list is the patch repository's, in its order, whatever the asset library supplies.
    const auto kinds = states::asset_defaults::damage_types();
    // The sizes must agree before the loop indexes the state's list by the number of kinds; a
    // fatal check stops the test instead of reading past a shorter list.
    ASSERT_EQ(d.damage_types.size(), kinds.size());
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        // Id and name are compared position by position, so the same kinds in another order count
        // as a failure.
        EXPECT_EQ(d.damage_types[k].id, kinds[k].id);
        EXPECT_EQ(d.damage_types[k].name, kinds[k].name);
    }
}

TEST_F(DefaultsTest, OverscanAndGateWeave)
{
    const auto& o = s.overscan;
    const auto& w = s.gate_weave;
    // The asset defaults may have no gate format to offer. The state is then expected to hold the
    // fixed id given here, so this fallback must stay equal to the one the state uses.
    const string format = states::asset_defaults::gate_format_id().value_or(
        "film_gates_academy_super_35mm_137");
    // The lens zoom has reversed outputs: range(100, 0, 100, 1, 0.5f) pairs the upper bound 100
    // with 0.5 and the lower bound 0 with 1. The ordering of out_min and out_max can therefore not
    // be relied on. Gate weave has include off, like film breath, yet auto_zoom is on.
    expect_rows({
        {"overscan.include", o.include, true},
        {"overscan.enabled", o.enabled, false},
        {"overscan.id", o.id, format},
        {"overscan.gate_shape_id", o.gate_shape_id, string("film_gate_neat_normal")},
        {"overscan.scale", o.scale, range(0, 0, 100, 1, 2)},
        {"overscan.gate_defocus", o.gate_defocus, range(0, 0, 100, 0, 25)},
        {"overscan.lens_zoom", o.lens_zoom, range(100, 0, 100, 1, 0.5f)},
        {"overscan.offset_x", o.offset_x, range(0, -100, 100, -0.5f, 0.5f)},
        {"overscan.offset_y", o.offset_y, range(0, -100, 100, -0.5f, 0.5f)},
        {"overscan.exposure", o.exposure, 0.0f},
        {"overscan.static_gate", o.static_gate, true},
        {"overscan.perforation_mode", i(o.perforation_mode), i(0)},
        {"overscan.film_orientation", i(o.film_orientation), i(0)},
        {"overscan.flip", o.flip, false},
        {"gate_weave.include", w.include, false},
        {"gate_weave.enabled", w.enabled, false},
        {"gate_weave.auto_zoom", w.auto_zoom, true},
        {"gate_weave.period", i(w.period), i(3)},
        {"gate_weave.length", i(w.length), i(24)},
        {"gate_weave.scale", w.scale, 1.0f},
        {"gate_weave.translate_x", w.translate_x, 0.0f},
        {"gate_weave.translate_y", w.translate_y, 0.0f},
        {"gate_weave.angle", w.angle, 0.0f},
        {"gate_weave.translate_curve_x", w.translate_curve_x.impact, range(10, 0, 100, 0, 0.0025f)},
        {"gate_weave.translate_curve_y", w.translate_curve_y.impact, range(10, 0, 100, 0, 0.0025f)},
        {"gate_weave.rotate", w.rotate.impact, range(5, 0, 100, 0, 0.01f)},
        {"gate_weave.impact", w.impact, range(100, 0, 100, 0, 1)},
    });
}

TEST_F(DefaultsTest, OutputAndExport)
{
    const auto& o = s.output;
    const auto& e = s.export_options;
    // The clipping levels are compared exactly as floats; the upper one, 0.98039216, is 250 / 255
    // rounded to float precision. Among the export switches only the camera profile, film
    // compression and developer start enabled; the remaining ones are off.
    expect_rows({
        {"output.include", o.include, true},
        {"output.space_active", o.space_active, true},
        {"output.false_colors.include", o.false_colors.include, true},
        {"output.false_colors.enabled", o.false_colors.enabled, false},
        {"output.false_colors.scale_enabled", o.false_colors.scale_enabled, true},
        {"output.clipping_colors.include", o.clipping_colors.include, true},
        {"output.clipping_colors.enabled", o.clipping_colors.enabled, false},
        {"output.clipping_colors.levels.x", o.clipping_colors.levels.x.get(), 0.019607844f},
        {"output.clipping_colors.levels.y", o.clipping_colors.levels.y.get(), 0.98039216f},
        {"output.opacity", o.opacity, range(100, 0, 100, 0, 1)},
        {"export.options.resolution", i(e.options.resolution), i(1)},
        {"export.enabled.grain", e.enabled.grain, false},
        {"export.enabled.bloom", e.enabled.bloom, false},
        {"export.enabled.halation", e.enabled.halation, false},
        {"export.enabled.vignette", e.enabled.vignette, false},
        {"export.enabled.film_damage", e.enabled.film_damage, false},
        {"export.enabled.auto_expand", e.enabled.auto_expand, false},
        {"export.enabled.film_breath", e.enabled.film_breath, false},
        {"export.enabled.gate_weave", e.enabled.gate_weave, false},
        {"export.enabled.overscan", e.enabled.overscan, false},
        {"export.enabled.camera_profile", e.enabled.camera_profile, true},
        {"export.enabled.film_compression", e.enabled.film_compression, true},
        {"export.enabled.developer", e.enabled.developer, true},
    });
}

TEST(PatchStateTest, DefaultsAndKey)
{
    states::PatchState p;
    // The id has to be set before the table is built, because get_key() runs while the rows are
    // being made and its expected value belongs to this id.
    p.id = "dust";
    // The reference size and the key are written as std::uint64_t and not with i(): a signed 3840
    // and an unsigned 3840 are different kinds to the comparison and would not match.
    expect_rows({
        {"enabled", p.enabled, false},
        {"amount_factor", p.amount_factor, 1.0f},
        {"reference_size", p.reference_size, std::uint64_t{3840}},
        {"random_scale_y", p.random_scale_y, true},
        {"random_scale_x", p.random_scale_x, true},
        {"random_warp", p.random_warp, true},
        {"random_rotation", p.random_rotation, true},
        {"amount", p.amount, range(4, 0, 128, 0, 128)},
        {"negative_balance", p.negative_balance, range(0, 0, 100, 0, 1)},
        {"size_balance", p.size_balance, range(50, 0, 100, 0, 1)},
        {"opacity", p.opacity, range(100, 0, 100, 0, 1)},
        {"scale", p.scale, range(50, 0, 100, 0, 2)},
        {"chromaticity", p.chromaticity, range(100, 0, 100, 0, 1)},
        // The repository key of the dust kind.
        {"get_key", p.get_key(), std::uint64_t{0x1c997666f511dce5ull}},
    });
}

} // namespace
} // namespace velgrane
