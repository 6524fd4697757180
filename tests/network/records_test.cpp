#include "network/records/records.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velgrane::benchmark {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// The what() text of the JSON library's exception, or empty when nothing was raised.
template <typename F>
std::string raised(F&& f)
{
    try {
        f();
    } catch (const json::type_error& e) {
        return e.what();
    }
    return {};
}

TEST(ResolutionTest, ReadsSizesAsPositiveWholeNumbers)
{
    const std::pair<const char*, Resolution> cases[] = {
        {R"({"id":"r1","name":"HD","width":1920,"height":1080})", {"r1", "HD", 1920, 1080}},
        {R"({"id":"r1","name":"HD","width":1920.9,"height":1080.0})", {"r1", "HD", 1920, 1080}},
        {R"({"id":"x","name":"","width":1,"height":18446744073709551615,"extra":[1]})",
            {"x", "", 1, 18446744073709551615ull}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        Resolution r;
        EXPECT_FALSE(r.from_json(json::parse(text)));
        EXPECT_EQ(r, expected);
    }
}

// A missing member, or a size that would become an empty or a huge frame, is a format error and
// leaves the record as it was.
TEST(ResolutionTest, FormatErrorsLeaveTheRecordEmpty)
{
    const char* cases[] = {
        R"({"id":"r1","name":"HD","width":1920})",
        R"({"name":"HD","width":1920,"height":1080})",
        R"([1,2])",
        R"(null)",
        R"("r1")",
        R"({"id":"r1","name":"HD","width":0,"height":1080})",
        R"({"id":"r1","name":"HD","width":-1,"height":1080})",
        R"({"id":"r1","name":"HD","width":1920,"height":0.5})",
        R"({"id":"r1","name":"HD","width":1e30,"height":1080})",
        R"({"id":"r1","name":"HD","width":-1920.5,"height":1080})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        Resolution r;
        const Error e = r.from_json(json::parse(text));
        EXPECT_EQ(e.value(), 604);
        EXPECT_EQ(e.message(), "Resolution json format error");
        EXPECT_EQ(r, Resolution());
    }
}

TEST(ResolutionTest, WrongTypesRaiseTheLibraryTypeError)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id":"r1","name":5,"width":1,"height":1})", "type must be string, but is number"},
        {R"({"id":"r1","name":"n","width":true,"height":1})", "type must be number, but is boolean"},
        {R"({"id":"r1","name":"n","width":1,"height":"1"})", "type must be number, but is string"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        Resolution r;
        const std::string what = raised([&] { (void)r.from_json(json::parse(text)); });
        EXPECT_NE(what.find("[json.exception.type_error.302]"), std::string::npos) << what;
        EXPECT_NE(what.find(message), std::string::npos) << what;
    }
}

TEST(MeasurementTest, ReadsEveryNumberForm)
{
    const std::pair<const char*, Measurement> cases[] = {
        {R"({"count":50,"duration":1250})", {50, milliseconds(1250)}},
        {R"({"count":10.7,"duration":12.9})", {10, milliseconds(12)}},
        {R"({"count":-3.9,"duration":0})", {-3, milliseconds(0)}},
        {R"({"count":true,"duration":5})", {1, milliseconds(5)}},
        {R"({"count":false,"duration":5})", {0, milliseconds(5)}},
        {R"({"count":4294967297,"duration":5})", {1, milliseconds(5)}},
        // A negative integer keeps its bits through the unsigned reading.
        {R"({"count":1,"duration":-5})", {1, milliseconds(-5)}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        Measurement m;
        EXPECT_FALSE(Measurement::from_json(m, json::parse(text)));
        EXPECT_EQ(m, expected);
    }
}

TEST(MeasurementTest, FormatAndTypeErrors)
{
    const char* format_errors[] = {
        R"({"count":10})",
        R"({"duration":10})",
        R"([])",
        R"({"count":1e12,"duration":10})",
        R"({"count":1,"duration":-2.5})",
        R"({"count":1,"duration":1e20})",
    };
    for (const char* text : format_errors) {
        SCOPED_TRACE(text);
        Measurement m{7, milliseconds(8)};
        const Error e = Measurement::from_json(m, json::parse(text));
        EXPECT_EQ(e.value(), 604);
        EXPECT_EQ(e.message(), "Measurement json format error");
        EXPECT_EQ(m, (Measurement{7, milliseconds(8)}));
    }
    for (const char* text : {R"({"count":"1","duration":10})", R"({"count":1,"duration":true})"}) {
        SCOPED_TRACE(text);
        Measurement m;
        EXPECT_NE(raised([&] { (void)Measurement::from_json(m, json::parse(text)); }), "");
    }
}

TEST(MeasurementTest, FramesPerSecond)
{
    EXPECT_FLOAT_EQ(Measurement::fps({50, milliseconds(1250)}), 40.0f);
    EXPECT_FLOAT_EQ(Measurement::fps({3, milliseconds(1000)}), 3.0f);
    EXPECT_TRUE(std::isinf(Measurement::fps({5, milliseconds(0)})));
    EXPECT_EQ(Measurement::to_json({50, milliseconds(1250)}).dump(), R"({"count":50,"duration":1250})");
}

TEST(HardwareTest, WritesMembersAndMeasurementsInKeyOrder)
{
    Hardware h;
    h.id = "gpu-1";
    h.name = "Device é";
    h.is_published = true;
    h.measurement["b"] = {10, milliseconds(1000)};
    h.measurement["a"] = {50, milliseconds(1250)};
    EXPECT_EQ(Hardware::to_json(h).dump(-1, ' ', false),
        R"({"id":"gpu-1","is_published":true,"measurement":{"a":{"count":50,"duration":1250},)"
        R"("b":{"count":10,"duration":1000}},"name":"Device é"})");

    const Hardware empty{"e", "n", false, {}};
    EXPECT_EQ(Hardware::to_json(empty).dump(), R"({"id":"e","is_published":false,"measurement":null,"name":"n"})");
}

TEST(HardwareTest, JsonRoundTrip)
{
    const Hardware cases[] = {
        {},
        {"e", "no measurements", true, {}},
        {"gpu-2", "two", false, {{"r1", {10, milliseconds(250)}}, {"r2", {100, milliseconds(99999)}}}},
        {"z", "zero", true, {{"", {0, milliseconds(0)}}}},
    };
    for (const auto& hardware : cases) {
        SCOPED_TRACE(hardware.id);
        Hardware read;
        EXPECT_FALSE(read.from_json(json::parse(Hardware::to_json(hardware).dump())));
        EXPECT_EQ(read, hardware);
    }
}

TEST(HardwareTest, ReadingRules)
{
    Hardware unpublished;
    EXPECT_FALSE(unpublished.from_json(json::parse(R"({"id":"a","name":"b","measurement":null})")));
    EXPECT_FALSE(unpublished.is_published);
    EXPECT_TRUE(unpublished.measurement.empty());

    Hardware partial;
    EXPECT_FALSE(partial.from_json(json::parse(
        R"({"id":"a","name":"b","is_published":true,"measurement":{"r1":{"count":10},"r2":{"count":2,"duration":4}}})")));
    EXPECT_EQ(partial.measurement.at("r1"), Measurement());
    EXPECT_EQ(partial.measurement.at("r2"), (Measurement{2, milliseconds(4)}));

    for (const char* text : {R"({"name":"b","measurement":null})", R"({"id":"a","measurement":{}})",
             R"({"id":"a","name":"b"})", R"(["id"])"}) {
        SCOPED_TRACE(text);
        Hardware h{"keep", "me", true, {}};
        const Error e = h.from_json(json::parse(text));
        EXPECT_EQ(e.value(), 604);
        EXPECT_EQ(e.message(), "Hardware json format error");
        EXPECT_EQ(h, (Hardware{"keep", "me", true, {}}));
    }

    const std::pair<const char*, const char*> type_errors[] = {
        {R"({"id":"a","name":"b","is_published":"yes","measurement":null})", "type must be boolean, but is string"},
        {R"({"id":"a","name":5,"measurement":null})", "type must be string, but is number"},
        {R"({"id":"a","name":"b","measurement":[1]})", "type must be object, but is array"},
    };
    for (const auto& [text, message] : type_errors) {
        SCOPED_TRACE(text);
        Hardware h;
        const std::string what = raised([&] { (void)h.from_json(json::parse(text)); });
        EXPECT_NE(what.find(message), std::string::npos) << what;
        EXPECT_EQ(h, Hardware());
    }
}

TEST(HardwareTest, ScoreIsTheMeanFramesPerSecond)
{
    const Hardware two{"h", "n", false, {{"r1", {10, milliseconds(1000)}}, {"r2", {50, milliseconds(1250)}}}};
    EXPECT_FLOAT_EQ(Hardware::score(two), 25.0f);
    const Hardware one{"h", "n", false, {{"r1", {30, milliseconds(500)}}}};
    EXPECT_FLOAT_EQ(Hardware::score(one), 60.0f);
    EXPECT_TRUE(std::isnan(Hardware::score(Hardware())));
}

} // namespace
} // namespace velgrane::benchmark
