/*
 * Checks the JSON text that a state is saved as, and how its film, print and camera references are
 * resolved against a user container. The fixture builds such a container in a temporary folder,
 * with databases and LUT files, and each test then opens it as a user. One group of checks parses
 * the saved text and looks at key order, versions, null numbers and stream errors. The last test
 * calls resolve_profiles directly with a table of cases, then confirms that saving gives the same
 * result for a known film.
 */
#include "state/json_writer.h"

#include "gpu/core/string_hash.h"
#include "platform/user.h"
#include "tests/platform/support/profile_fixtures.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <limits>
#include <sstream>

namespace velgrane {
namespace {

using Json = nlohmann::ordered_json;
using test::ScopedEnv;
using test::TempDir;

// The starting value of the 64-bit FNV-1a hash, and so the result of hashing no bytes at all.
constexpr std::uint64_t empty_hash = 14695981039346656037ull;

// A container whose databases were written by other programs: film profiles with and without
// their LUT file, one whose path leaves the container, and a camera profile.
class StateJsonWriterTest : public ::testing::Test {
protected:
    // The order of these members matters: the environment variable and the folder are both built
    // from the path of root, and members are initialized in the order of declaration. On
    // destruction the variable goes first and the directory last.
    TempDir root;
    ScopedEnv local{"VELGRANE_USER_LOCAL", root.path()};
    std::string folder = root.path() + "/velgrane/bench";

    void SetUp() override
    {
        std::filesystem::create_directories(folder + "/LUTs/film");
        std::filesystem::create_directories(folder + "/LUTs/camera");
        // A single byte is enough, since the tests look only at whether the file exists and not at
        // its content.
        test::write_bytes(folder + "/LUTs/film/present.mlut", {1});
        test::write_bytes(folder + "/LUTs/camera/cam.clut", {1});
        // This file does exist, one level above the container, and "/../outside.mlut" leads to it.
        // The expected is_exist of false thus comes from the path leaving the container and not
        // from a missing file.
        test::write_bytes(root.path() + "/velgrane/outside.mlut", {1});
        const std::string film_db = folder + "/film_profiles_1_4.db";
        test::create_film_database(film_db);
        for (const auto& [id, path] : {std::pair{"present", "/LUTs/film/present.mlut"},
                                       std::pair{"missing", "/LUTs/film/missing.mlut"},
                                       std::pair{"outside", "/../outside.mlut"}}) {
            test::FilmRow row;
            row.record = test::film_record(id, 1, path);
            test::insert_film_row(film_db, row);
        }
        const std::string camera_db = folder + "/camera_profile_1_4.db";
        test::create_camera_database(camera_db);
        test::CameraRow camera;
        camera.id = "cam";
        // The row takes a signed integer, so the unsigned hash is converted; the bits stay the
        // same, and a hash with its top bit set is stored as a negative number.
        camera.hash = static_cast<std::int64_t>(hash::fnv1a("cam"));
        camera.local_path = "/LUTs/camera/cam.clut";
        test::insert_camera_row(camera_db, camera);
    }

    // The store opens its container with the databases read-only.
    platform::User user() const { return platform::User("bench", 12); }

    // Saves and requires success in both the returned error and the output parameter. An unknown
    // film id does not count as a failure here: resolve_profiles gives 602 for it, yet the
    // document is still written without an error.
    static std::string write(const State& state, const platform::User& user)
    {
        std::ostringstream out;
        Error error;
        EXPECT_FALSE(save_json(state, error, out, user)) << error.message();
        EXPECT_FALSE(error);
        return out.str();
    }
};

// Lists the path of every object member, depth first and in document order. Array elements add
// their index to the path but no entry of their own: {"a":[{"b":1}]} gives "/a" and "/a/0/b".
void collect_keys(const Json& value, const std::string& at, std::vector<std::string>& out)
{
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            out.push_back(at + "/" + key);
            collect_keys(member, at + "/" + key, out);
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            collect_keys(value[i], at + "/" + std::to_string(i), out);
        }
    }
}

TEST_F(StateJsonWriterTest, DocumentOfTheDefaultState)
{
    const platform::User container = user();
    const State state;
    const std::string text = write(state, container);
    // Fixes the raw layout, which parsing would hide: an indent of four spaces, and the class
    // version as the first member of the state.
    EXPECT_TRUE(text.starts_with("{\n    \"state\": {\n        \"cereal_class_version\": 7,\n")) << text.substr(0, 80);
    EXPECT_EQ(text.back(), '}');

    const Json doc = Json::parse(text);
    const Json& s = doc.at("state");
    // The document type keeps members in the order they were read, so this comparison checks the
    // order of the sections as well as their names.
    std::vector<std::string> root_keys;
    for (const auto& [key, value] : s.items()) {
        root_keys.push_back(key);
    }
    EXPECT_EQ(root_keys,
              (std::vector<std::string>{"cereal_class_version", "enabled", "input", "film", "expand", "print_options",
                                        "grain_options", "bloom_options", "halation_options", "vignette_options",
                                        "film_breath", "gate_weave", "output", "export_options", "film_compression",
                                        "film_damage", "overscan"}));

    std::vector<std::string> keys;
    collect_keys(doc, "", keys);
    const auto has = [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
    // A type writes its class version only the first time it appears in the text.
    EXPECT_TRUE(has("/state/film/cereal_class_version"));
    EXPECT_FALSE(has("/state/print_options/print_media/cereal_class_version"));
    // Both members are of the same type, and expand is written before film_compression, so the
    // version belongs to blacks and is absent from white_point. Reordering the sections would move
    // it.
    EXPECT_TRUE(has("/state/expand/blacks/cereal_class_version"));
    EXPECT_FALSE(has("/state/film_compression/white_point/cereal_class_version"));
    // The input section is written before the film and contains a camera profile of the same type,
    // so the film's profile is not the first of its type in the text.
    EXPECT_FALSE(has("/state/film/profile/cereal_class_version"));
    for (const std::string& key : keys) {
        EXPECT_FALSE(key.ends_with("/include")) << key;
    }

    // The empty film id is not found, so nothing after the film step is resolved; the film
    // reference already carries the container's folders.
    const Json& film = s.at("film").at("profile");
    EXPECT_EQ(film.at("id"), "");
    EXPECT_EQ(film.at("is_exist"), false);
    EXPECT_EQ(film.at("id_hash").get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(film.at("cache_dir_path"), folder + "/LUTs/film/cache");
    EXPECT_EQ(film.at("storage_dir_path"), folder);
    // The folder hashes are taken over the full path strings, without a trailing slash.
    EXPECT_EQ(film.at("cache_dir_hash").get<std::uint64_t>(), hash::fnv1a(folder + "/LUTs/film/cache"));
    EXPECT_EQ(film.at("storage_dir_hash").get<std::uint64_t>(), hash::fnv1a(folder));
    EXPECT_EQ(film.at("path_hash").get<std::uint64_t>(), empty_hash);
    // Print media and camera come after the film step, which stopped, so their folders are still
    // empty and their hashes unresolved.
    for (const char* other : {"/state/print_options/print_media/profile", "/state/input/camera/profile"}) {
        const Json& lut = doc.at(Json::json_pointer(other));
        EXPECT_EQ(lut.at("cache_dir_path"), "") << other;
        EXPECT_EQ(lut.at("storage_dir_path"), "") << other;
        EXPECT_EQ(lut.at("id_hash").get<std::uint64_t>(), 18446744073709551615ull) << other;
    }
    EXPECT_TRUE(state.film.profile.cache_dir_path.empty()) << "the state given is not changed";
}

TEST_F(StateJsonWriterTest, NonFiniteNumbersAreWrittenAsNull)
{
    const platform::User container = user();
    State state;
    state.grain_options.amount.value = std::numeric_limits<float>::quiet_NaN();
    state.vignette_options.exposure.value = std::numeric_limits<float>::infinity();
    state.vignette_options.exposure.min = -std::numeric_limits<float>::infinity();
    // The id contains the words used for non-finite numbers, along with escaped quotes. The writer
    // must turn only the numbers into null and leave the text inside strings alone.
    state.film.profile.id = "NaN \"Infinity\" -Infinity";
    // The parser rejects bare NaN and Infinity tokens with an exception, so reaching the next line
    // already shows that none were written.
    const Json doc = Json::parse(write(state, container));
    const Json& s = doc.at("state");
    EXPECT_TRUE(s.at("grain_options").at("amount").at("value").is_null());
    EXPECT_TRUE(s.at("vignette_options").at("exposure").at("value").is_null());
    EXPECT_TRUE(s.at("vignette_options").at("exposure").at("min").is_null());
    EXPECT_EQ(s.at("film").at("profile").at("id"), "NaN \"Infinity\" -Infinity");
}

TEST_F(StateJsonWriterTest, FailingStreamIsReported)
{
    const platform::User container = user();
    std::ostringstream broken;
    // With the bad bit set beforehand, output to the stream fails from the first character on.
    broken.setstate(std::ios::badbit);
    Error error;
    const Error returned = save_json(State(), error, broken, container);
    EXPECT_EQ(returned.value(), 400);
    // The error is handed back twice, as the return value and through the parameter, and the two
    // must agree.
    EXPECT_EQ(error, returned);
}

TEST_F(StateJsonWriterTest, ReferencesResolvedAgainstTheContainer)
{
    const platform::User container = user();
    // A case changes a fresh state, names the code that resolving must return, and then inspects
    // the state; the inspection also runs for cases that expect an error.
    struct Case {
        const char* name;
        std::function<void(State&)> prepare;
        int code;
        std::function<void(const State&)> check;
    };
    // The flags expected both for the linear print medium and for print switched off.
    const auto linear_flags = [](const State& s) {
        EXPECT_FALSE(s.film.compensate_paper);
        EXPECT_TRUE(s.film.profile.normalize);
        EXPECT_FALSE(s.print_options.cineon_print_space);
    };
    // Returns a preparation step that captures the pointer by value. The pointer must outlive the
    // table, which holds for the string literals passed in.
    const auto film_id = [](const char* id) { return [id](State& s) { s.film.profile.id = id; }; };
    const Case cases[] = {
        {"film with its file", film_id("present"), 0,
         [&](const State& s) {
             EXPECT_TRUE(s.film.profile.is_exist);
             EXPECT_EQ(s.film.profile.get_path(), folder + "/LUTs/film/present.mlut");
             EXPECT_EQ(s.film.profile.id_hash, hash::fnv1a("present"));
         }},
        {"film without its file", film_id("missing"), 0,
         [&](const State& s) {
             EXPECT_FALSE(s.film.profile.is_exist);
             EXPECT_EQ(s.film.profile.local_path, "/LUTs/film/missing.mlut");
             // The later steps ran: print is on by default and its id matched no medium.
             EXPECT_FALSE(s.print_options.print_media.profile.is_exist);
         }},
        {"film whose path leaves the container", film_id("outside"), 0,
         [&](const State& s) { EXPECT_FALSE(s.film.profile.is_exist); }},
        {"unknown film stops before print and camera",
         [](State& s) {
             // The linear medium would resolve without a database match and receive a new id_hash,
             // so finding the unresolved value afterwards shows that the print step did not run.
             s.film.profile.id = "nobody";
             s.print_options.print_media.profile.id = "linear";
         },
         602,
         [&](const State& s) {
             EXPECT_EQ(s.print_options.print_media.profile.id_hash, states::CLutFile::unresolved_hash);
             EXPECT_EQ(s.film.profile.cache_dir_path, folder + "/LUTs/film/cache");
         }},
        {"print linear",
         [](State& s) {
             s.film.profile.id = "present";
             s.print_options.enabled = true;
             s.print_options.print_media.profile.id = "linear";
             // The stale path and the two flags below start out opposite to what is expected, so
             // the case passes only if resolving resets them and does not merely leave them as
             // they were.
             s.print_options.print_media.profile.local_path = "/stale";
             s.film.profile.normalize = false;
             s.film.compensate_paper = true;
         },
         0,
         [&](const State& s) {
             const states::CLutFile& media = s.print_options.print_media.profile;
             EXPECT_EQ(media.id, "linear");
             EXPECT_FALSE(media.is_exist);
             EXPECT_EQ(media.id_hash, empty_hash);
             EXPECT_TRUE(media.local_path.empty() && media.cache_dir_path.empty() && media.storage_dir_path.empty());
             linear_flags(s);
         }},
        {"print film log",
         [](State& s) {
             // The film log medium gives the reverse of the linear flags: paper compensation and
             // the Cineon print space on, normalization off.
             s.film.profile.id = "present";
             s.print_options.enabled = true;
             s.print_options.print_media.profile.id = "cineon:film-log";
         },
         0,
         [&](const State& s) {
             EXPECT_TRUE(s.film.compensate_paper);
             EXPECT_FALSE(s.film.profile.normalize);
             EXPECT_TRUE(s.print_options.cineon_print_space);
         }},
        {"print off takes the first medium's flags",
         [](State& s) {
             s.film.profile.id = "present";
             s.print_options.enabled = false;
             // This id would select the film log flags if it were consulted. Getting the linear
             // flags and an unresolved hash shows that it is passed over while print is off.
             s.print_options.print_media.profile.id = "cineon:film-log";
             s.print_options.cineon_print_space = true;
         },
         0,
         [&](const State& s) {
             linear_flags(s);
             EXPECT_EQ(s.print_options.print_media.profile.id_hash, states::CLutFile::unresolved_hash);
         }},
        {"camera input with a profile",
         [](State& s) {
             s.film.profile.id = "present";
             s.input.space.type = StreamSpaceType::Camera;
             // Starts disabled on purpose of the check below: for a camera input space, resolving
             // a found profile switches the camera on and turns film compression off.
             s.input.camera.enabled = false;
             s.input.camera.profile.id = "cam";
         },
         0,
         [&](const State& s) {
             EXPECT_TRUE(s.input.camera.enabled);
             EXPECT_TRUE(s.input.camera.profile.is_exist);
             EXPECT_EQ(s.input.camera.profile.get_path(), folder + "/LUTs/camera/cam.clut");
             EXPECT_EQ(s.input.camera.profile.cache_dir_path, folder + "/LUTs/camera/cache");
             EXPECT_FALSE(s.film.compression_enabled);
         }},
        {"camera profile not found",
         [](State& s) {
             s.film.profile.id = "present";
             s.input.space.type = StreamSpaceType::Camera;
             // The failed lookup must leave film compression at its default of true; it is turned
             // off only when a camera profile has been found.
             s.input.camera.profile.id = "nobody";
         },
         602,
         [&](const State& s) { EXPECT_TRUE(s.film.compression_enabled); }},
        {"camera id kept for another input space",
         [](State& s) {
             s.film.profile.id = "present";
             // The input space keeps its default type, which is not a camera. The unknown id then
             // causes no 602: the camera step leaves the id, the folders and this switch
             // untouched.
             s.input.camera.enabled = false;
             s.input.camera.profile.id = "nobody";
         },
         0,
         [&](const State& s) {
             EXPECT_EQ(s.input.camera.profile.id, "nobody");
             EXPECT_TRUE(s.input.camera.profile.cache_dir_path.empty());
             EXPECT_FALSE(s.input.camera.enabled);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own state, so flags and hashes resolved for one cannot carry over to
        // the next.
        State state;
        c.prepare(state);
        EXPECT_EQ(resolve_profiles(state, container).value(), c.code);
        c.check(state);
    }

    // The writer resolves the same way and writes what it found.
    State state;
    state.film.profile.id = "present";
    const Json doc = Json::parse(write(state, container));
    EXPECT_EQ(doc.at("state").at("film").at("profile").at("is_exist"), true);
    EXPECT_EQ(doc.at("state").at("film").at("profile").at("local_path"), "/LUTs/film/present.mlut");
}

} // namespace
} // namespace velgrane
