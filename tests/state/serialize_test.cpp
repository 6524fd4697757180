/*
 * Pins the JSON text that cereal writes for a State: key order, class-version markers, chosen
 * values, members that stay out and the shorter key sets of older versions. Most tests pass a
 * State through write, parse the text again and inspect the result by path or key list. The
 * version tests bypass the registered versions through AtVersion and keys_at, which call a type's
 * writer with a number of their choosing. The remaining checks compare the text byte for byte,
 * including text written on several threads at once.
 */
#include "state/serialize/state.h"

#include <cereal/archives/json.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velgrane {
namespace {

using Json = nlohmann::ordered_json;
using Keys = std::vector<std::string>;

// Produces the full text with a single root key, state; the other tests compare or parse this
// string.
std::string write(const State& state)
{
    std::ostringstream out;
    {
        // The archive closes the root object in its destructor, so this scope must end before the
        // stream is read; otherwise the text would lack its final brace and fail to parse.
        cereal::JSONOutputArchive archive(out);
        archive(cereal::make_nvp("state", state));
    }
    return out.str();
}

// Yields the keys as they stand in the text, because ordered_json keeps insertion order; the
// default nlohmann json type would sort them and hide an order change.
Keys keys_of(const Json& object)
{
    Keys out;
    for (const auto& [key, value] : object.items()) {
        out.push_back(key);
    }
    return out;
}

// Paths split on slashes only, so a dotted key such as space.id is one step, and a number such as
// the 0 in damage_types/0 picks an array element. A missing key throws. The result refers into
// root, which must outlive it.
const Json& at(const Json& root, const std::string& pointer)
{
    return root.at(Json::json_pointer(pointer));
}

// Sets id and name to the same text and leaves the remaining members at their defaults.
states::PatchState layer(const std::string& id)
{
    states::PatchState p;
    p.enabled = true;
    p.id = id;
    p.name = id;
    return p;
}

// Replaces the default list with a known one. More than one layer is needed to show that the first
// element carries the class version and a later one does not.
State with_three_layers()
{
    State s;
    s.film_damage.damage_types = {layer("dust"), layer("hairs"), layer("scratches")};
    return s;
}

// The keys of a range that is not the first of its type in the text; the first one has the version
// key in front, as /state/expand/blacks shows.
const Keys range_keys{"value", "min", "max"};
// There is no version key here even for the first profile in the text, under /state/input/camera.
// Cereal writes one only for types whose serialization function takes a version.
const Keys lut_keys{"id", "is_exist", "normalize", "id_hash", "local_path", "cache_dir_path",
    "storage_dir_path", "path_hash", "cache_dir_hash", "storage_dir_hash"};
// The key name cereal itself uses for the class version; it comes first in an object that has one.
const std::string version = "cereal_class_version";

// Every object's keys in written order; the class version appears only in the first object of
// each type in the text.
TEST(StateJsonTest, KeyOrderOfEveryObject)
{
    const Json doc = Json::parse(write(with_three_layers()));
    // Asserted rather than expected, since every path below starts at this key.
    ASSERT_EQ(keys_of(doc), Keys{"state"});
    // Objects are written depth first, so position in the text decides who gets the version key.
    // /state/film has it and print_media, with the same members, does not; film_breath/exposure
    // has it and film_breath/contrast does not; layer 0 has it and layer 2 does not. Moving a
    // member in a writer can therefore shift the version key to another object, and both rows need
    // changing.
    const std::pair<std::string, Keys> objects[] = {
        {"/state", {version, "enabled", "input", "film", "expand", "print_options", "grain_options",
                       "bloom_options", "halation_options", "vignette_options", "film_breath",
                       "gate_weave", "output", "export_options", "film_compression", "film_damage",
                       "overscan"}},
        {"/state/input", {version, "enabled", "space.type", "space.id", "space.name", "space.expandable",
                             "space.transform_func.is_identity", "space.transform_lut.is_identity",
                             "camera", "ca_reduction", "wb", "precision_half", "space_active", "developer"}},
        {"/state/input/camera", {version, "enabled", "profile", "exposure"}},
        {"/state/input/camera/profile", lut_keys},
        {"/state/input/camera/exposure", {version, "enabled", "compensation", "min", "max", "delim"}},
        {"/state/input/ca_reduction", {version, "enabled", "basic_size", "amount", "details"}},
        {"/state/input/wb", {version, "temperature", "tint"}},
        {"/state/input/developer", {version, "enabled", "contrast", "midtone_point", "color_contrast", "color_boost"}},
        {"/state/film", {version, "enabled", "iso_index", "compression_impact", "compression_enabled", "profile", "compensate_paper"}},
        {"/state/film/profile", lut_keys},
        {"/state/expand", {version, "enabled", "auto_enabled", "blacks", "whites", "value.mode", "value.impact", "clipping"}},
        {"/state/expand/blacks", {version, "value", "min", "max"}},
        {"/state/expand/whites", range_keys},
        {"/state/expand/clipping", {"low", "high"}},
        {"/state/print_options", {version, "enabled", "print_density", "exposure", "tonal_contrast", "color_density",
                                     "saturation", "print_film_emulation", "print_model", "color_head",
                                     "cineon_print_space", "print_media", "toning"}},
        {"/state/print_options/color_head", {version, "enabled", "yellow", "magenta", "cyan", "preserve_exposure",
                                                "blending", "preserve_density", "colors_gang"}},
        {"/state/print_options/color_head/blending", {version, "mode", "opacity"}},
        {"/state/print_options/print_media", {"enabled", "iso_index", "compression_impact", "compression_enabled", "profile", "compensate_paper"}},
        {"/state/print_options/toning", {version, "enabled", "shadows", "midtones", "highlights"}},
        {"/state/grain_options", {version, "scale", "enabled", "canvas_size", "amount", "shadows", "midtones", "highlights",
                                     "color", "cluster_size", "rotation", "is_colored", "is_clustered",
                                     "resolution_factor", "resolution_type", "type"}},
        {"/state/grain_options/canvas_size", {"width", "height"}},
        {"/state/grain_options/amount", range_keys},
        {"/state/bloom_options", {version, "enabled", "mask_view", "basic_size", "lights_mask_level", "edges_mask",
                                     "bloom", "falloff", "saturation", "impact"}},
        {"/state/bloom_options/edges_mask", {"edge_radius", "edge_width", "edge_strength", "details_radius"}},
        {"/state/bloom_options/bloom", {"thresholds", "diffusion_amount", "brightness_amplify", "inverse_mask"}},
        {"/state/bloom_options/bloom/thresholds", {"upper_value", "min", "max"}},
        {"/state/bloom_options/bloom/inverse_mask", {"edge_radius"}},
        {"/state/halation_options", {version, "enabled", "basic_size", "mask_view", "exposure", "local_diffusion", "hue",
                                        "power", "blue_compensation", "global_diffusion", "opacity", "smoothness"}},
        {"/state/halation_options/mask_view", {"mode", "level"}},
        {"/state/halation_options/exposure", {"threshold", "low", "high"}},
        {"/state/vignette_options", {version, "enabled", "mask_view", "gradient", "exposure", "position", "ratio", "opacity"}},
        {"/state/vignette_options/gradient", {"value0", "value1"}},
        {"/state/vignette_options/gradient/value1", range_keys},
        {"/state/vignette_options/position", {"coord", "in_progress"}},
        {"/state/vignette_options/position/coord", {"value0", "value1"}},
        {"/state/film_breath", {version, "enabled", "period", "length", "exposure", "contrast", "color", "impact"}},
        {"/state/film_breath/exposure", {version, "impact"}},
        {"/state/film_breath/contrast", {"impact"}},
        {"/state/gate_weave", {version, "enabled", "auto_zoom", "period", "length", "scale", "translate_x", "translate_y",
                                  "angle", "translate_curve_x", "translate_curve_y", "rotate", "impact"}},
        {"/state/gate_weave/rotate", {"impact"}},
        {"/state/output", {version, "false_colors", "opacity", "space_active", "clipping_colors"}},
        {"/state/output/false_colors", {version, "enabled", "scale_enabled"}},
        {"/state/output/clipping_colors", {version, "enabled"}},
        {"/state/export_options", {version, "options.resolution", "enabled.grain", "enabled.bloom", "enabled.halation",
                                      "enabled.vignette", "enabled.auto_expand", "enabled.film_breath",
                                      "enabled.gate_weave", "enabled.camera_profile", "enabled.film_damage",
                                      "enabled.film_compression", "enabled.developer", "enabled.overscan"}},
        {"/state/film_compression", {version, "enabled", "impact", "white_point", "range", "color_density"}},
        {"/state/film_compression/white_point", range_keys},
        {"/state/film_damage", {version, "enabled", "opacity", "chromaticity", "total_amount", "period", "length",
                                   "period_jitter", "damage_types", "amount_jitter", "freeze"}},
        {"/state/film_damage/damage_types/0", {version, "enabled", "id", "name", "amount", "opacity", "scale",
                                                  "size_balance", "negative_balance", "chromaticity"}},
        {"/state/film_damage/damage_types/2", {"enabled", "id", "name", "amount", "opacity", "scale",
                                                  "size_balance", "negative_balance", "chromaticity"}},
        {"/state/overscan", {version, "enabled", "id", "gate_shape_id", "scale", "gate_defocus", "exposure",
                                "static_gate", "perforation_mode", "flip", "lens_zoom", "offset_x", "offset_y",
                                "film_orientation"}},
    };
    for (const auto& [pointer, expected] : objects) {
        // Vectors compare in order, so swapped keys fail as well as missing or extra ones. A wrong
        // list is reported with its path and the loop goes on, while a path that does not exist
        // throws and ends the test.
        EXPECT_EQ(keys_of(at(doc, pointer)), expected) << pointer;
    }
}

TEST(StateJsonTest, ValuesOfTheDefaultState)
{
    const State state;
    const Json doc = Json::parse(write(state));
    // The const operator[] used below requires the key to exist, so a key renamed in a writer has
    // to be renamed here too.
    const Json& s = doc["state"];
    // The registered class versions appear as literals, so raising one means updating its line
    // here.
    EXPECT_EQ(s["cereal_class_version"], 7);
    EXPECT_EQ(s["input"]["cereal_class_version"], 8);
    EXPECT_EQ(s["input"]["space.id"], "rec_709_g22");
    // The space type is written as a number, not as a name.
    EXPECT_EQ(s["input"]["space.type"], 0);
    EXPECT_EQ(s["film"]["cereal_class_version"], 3);
    EXPECT_EQ(s["print_options"]["print_model"], 200);
    // This default holds min 100 and max 0, and the text keeps them as they are, without sorting.
    EXPECT_EQ(s["grain_options"]["resolution_factor"]["min"], 100.0);
    EXPECT_EQ(s["grain_options"]["resolution_factor"]["max"], 0.0);
    EXPECT_EQ(s["vignette_options"]["exposure"]["value"], -0.25);
    EXPECT_EQ(s["film_damage"]["period"], 1);
    // The comparison above would also accept 1.0, because the json type compares numbers by value;
    // this line requires an integer in the text.
    EXPECT_TRUE(s["film_damage"]["period"].is_number_integer());
    // Compared with the object instead of a literal, so a different default id does not break this
    // test.
    EXPECT_EQ(s["overscan"]["id"], state.overscan.id);
    EXPECT_EQ(s["overscan"]["gate_shape_id"], "film_gate_neat_normal");
    EXPECT_EQ(s["export_options"]["enabled.developer"], true);
    // Floats are widened to double, not rounded to their decimal literal.
    EXPECT_EQ(s["expand"]["clipping"]["low"].get<double>(), static_cast<double>(0.001f));
    // The unresolved hash and the hash of an empty path are written as unsigned 64-bit numbers.
    const Json& lut = s["film"]["profile"];
    // Both hashes below exceed the largest signed 64-bit value, 9223372036854775807, and a double
    // could not hold every digit, so they survive only as unsigned integers.
    EXPECT_TRUE(lut["id_hash"].is_number_unsigned());
    EXPECT_EQ(lut["id_hash"].get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(lut["path_hash"].get<std::uint64_t>(), 14695981039346656037ull);
    // Taken from the state itself, so the number of default layers can change without touching
    // this test.
    const std::size_t written = state.film_damage.damage_types.size();
    EXPECT_EQ(s["film_damage"]["damage_types"].size(), written);
}

TEST(StateJsonTest, EmptyDamageListIsAnEmptyArray)
{
    State s;
    s.film_damage.damage_types.clear();
    const Json doc = Json::parse(write(s));
    const Json& list = doc["state"]["film_damage"]["damage_types"];
    // Checked separately because empty() is also true for null and for an empty object.
    EXPECT_TRUE(list.is_array());
    EXPECT_TRUE(list.empty());
}

// Members that are not written change no byte of the text.
TEST(StateJsonTest, UnwrittenMembersLeaveTheTextUnchanged)
{
    // Both texts come from the same starting state, so any difference is caused by one of the
    // edits below. A member that a writer starts to emit has to leave this list.
    const State base = with_three_layers();
    State changed = base;
    changed.input.include = false;
    changed.input.camera.include = false;
    // This holds for the registered version only: at version 1 the developer writer does emit
    // include, as VersionGates expects.
    changed.input.developer.include = false;
    changed.film.include = false;
    changed.film.opacity.value = 3;
    changed.print_options.color_head.include = false;
    changed.grain_options.include = false;
    // The range itself is written, but only its value, min and max; the output bounds stay out.
    changed.grain_options.scale.out_min = -9;
    changed.halation_options.opacity.out_max = 9;
    changed.film_damage.include = false;
    changed.overscan.include = false;
    changed.output.include = false;
    changed.output.clipping_colors.levels.x = 0.5f;
    changed.output.false_colors.include = false;
    changed.input.default_space.id = "other";
    // Of the transforms only the two is_identity flags reach the text. They are separate members
    // that this edit and the next leave alone, so neither the matrix nor the table size shows.
    changed.input.space.transform_func.cs_forward_matrix(0, 1) = 2.0f;
    changed.input.space.transform_lut.forward.size = 33;
    // A middle layer, so the check covers list elements as well as the sections themselves.
    auto& patch = changed.film_damage.damage_types[1];
    patch.amount_factor = 3;
    patch.reference_size = 1;
    patch.random_scale_x = patch.random_scale_y = patch.random_warp = patch.random_rotation = false;
    // Compares raw text, not parsed values, so formatting and key order count too.
    EXPECT_EQ(write(changed), write(base));
}

// What a writer emits at an older class version than the registered one.
template <class Archive, class T>
void save_at(Archive& ar, const T& value, std::uint32_t v)
{
    // The unqualified call finds the writer that belongs to T through argument-dependent lookup.
    // Passing v directly skips cereal's version registry, which is why no version key appears in
    // the results.
    save(ar, value, v);
}

// Wraps a value so that an archive writes it at a chosen version. Its member has to go through
// save_at: inside the struct the name save means the member itself, which would hide the free
// writers.
template <class T>
struct AtVersion {
    // A reference, so the wrapped object must stay alive until the archive call is done.
    const T& value;
    std::uint32_t version;

    template <class Archive>
    void save(Archive& ar) const
    {
        save_at(ar, value, version);
    }
};

// Returns only the top-level keys written for value at version v; the contents of nested objects
// are not looked at.
template <class T>
Keys keys_at(const T& value, std::uint32_t v)
{
    std::ostringstream out;
    {
        cereal::JSONOutputArchive archive(out);
        archive(cereal::make_nvp("x", AtVersion<T>{value, v}));
    }
    // The parsed document is a temporary that lives until the end of this statement, long enough
    // for keys_of to copy the key strings out.
    return keys_of(Json::parse(out.str())["x"]);
}

TEST(StateJsonTest, VersionGates)
{
    const State s;
    // Apart from developer, each list is the start of the current key list, so newer members come
    // at the end of the text. Film at version 1, for instance, stops before compensate_paper, and
    // overscan at version 1 stops after flip. Developer at version 1 instead has one key more,
    // include, in front. Bloom at version 0 writes nothing, which gives an empty object.
    const std::pair<Keys, Keys> cases[] = {
        {keys_at(s.input, 1), {"enabled", "space.type", "space.id", "space.name", "space.expandable",
                                  "space.transform_func.is_identity", "space.transform_lut.is_identity",
                                  "camera", "ca_reduction"}},
        {keys_at(s.input.developer, 1), {"include", "enabled", "contrast", "midtone_point", "color_contrast", "color_boost"}},
        {keys_at(s.film, 1), {"enabled", "iso_index", "compression_impact", "compression_enabled", "profile"}},
        {keys_at(s.grain_options, 2), {"scale", "enabled", "canvas_size", "amount", "shadows", "midtones", "highlights",
                                          "color", "cluster_size", "rotation", "is_colored", "is_clustered",
                                          "resolution_factor", "resolution_type"}},
        {keys_at(s.output, 2), {"false_colors", "opacity", "space_active"}},
        {keys_at(s.export_options, 3), {"options.resolution", "enabled.grain", "enabled.bloom", "enabled.halation",
                                           "enabled.vignette", "enabled.auto_expand", "enabled.film_breath",
                                           "enabled.gate_weave", "enabled.camera_profile", "enabled.film_damage",
                                           "enabled.film_compression", "enabled.developer"}},
        {keys_at(s.overscan, 1), {"enabled", "id", "gate_shape_id", "scale", "gate_defocus", "exposure",
                                     "static_gate", "perforation_mode", "flip"}},
        {keys_at(s.bloom_options, 0), {}},
    };
    for (const auto& [actual, expected] : cases) {
        EXPECT_EQ(actual, expected);
    }
    const Keys root = keys_at(s, 5);
    // At version 5 the root ends here, so film_damage and overscan, which follow it in the current
    // order, are not written.
    EXPECT_EQ(root.back(), "film_compression");
}

// Archives on several threads share cereal's class-version registry, and the first archive to
// meet a type without a registered version inserts it: no writer here runs before the threads.
TEST(StateJsonTest, ParallelWriters)
{
    const State state = with_three_layers();
    // Sized before the threads start and never resized, so each reference handed to a thread stays
    // valid.
    std::vector<std::vector<std::string>> texts(4);
    std::vector<std::thread> writers;
    for (auto& out : texts) {
        // Each thread appends only to its own vector and only reads the shared state, so the test
        // needs no lock of its own.
        writers.emplace_back([&state, &out] {
            for (int k = 0; k < 10; ++k) {
                out.push_back(write(state));
            }
        });
    }
    for (auto& w : writers) {
        // Joining comes before the texts are read, and destroying a thread that is still joinable
        // would terminate the process.
        w.join();
    }
    // Written after the joins, so that within this test the first archives are the concurrent
    // ones. All 40 texts must match it exactly, which also catches a version key that is lost or
    // placed differently under contention.
    const std::string expected = write(state);
    for (const auto& out : texts) {
        for (const auto& text : out) {
            EXPECT_EQ(text, expected);
        }
    }
}

} // namespace
} // namespace velgrane
