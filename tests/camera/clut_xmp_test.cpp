/*
 * Tests how CLutXmp loads a clut file, directly and through a disk cache. SetUp writes a file with
 * one attribute and two payloads; the tests load it, use ReadLog to see which files were opened,
 * and then damage the source or the cache and load again. A cache entry is a pair of files, .meta
 * and .clut, that share the name given by base(). A ReadLog has to be created before the load it
 * watches, and take() hands over what was read since the last call.
 */
#include "src/camera/clut_xmp.h"

#include "gpu/core/base64.h"
#include "platform/blowfish.h"
#include "tests/film/support/lut_fixtures.h"
#include "tests/film/support/read_log.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>

namespace velgrane {
namespace {

using test::LutFile;
using Bytes = std::vector<std::uint8_t>;

// Counts whatever lies directly in the folder, so a forgotten temporary file shows up too.
std::size_t entry_count(const std::string& folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

class CLutXmpTest : public ::testing::Test {
protected:
    // Must stay the first member, since the initialisers of path and cache use it.
    test::TempDir folder;
    std::string path = folder / "x.clut";
    std::string cache = folder / "cache";
    // 333 bytes are not a multiple of the 8-byte cipher block, so padding is needed: 42 blocks,
    // 336 bytes.
    Bytes payload = test::pseudo_random_bytes(333, 4);
    LutFile file;

    void SetUp() override
    {
        std::filesystem::create_directories(cache);
        file.kind = test::LutKind::clut;
        file.attributes = {{"caption", "Camera 1"}};
        file.payloads = {payload, test::pseudo_random_bytes(20, 5)};
        test::write_lut_file(path, file);
    }

    std::string base() const { return CLutXmp::get_cache_base(cache, path); }
};

TEST_F(CLutXmpTest, TheFirstItemIsThePayloadAndLaterItemsAreAttributes)
{
    const auto record = CLutXmp::load(path, test::lut_test_key(), {}, false);
    ASSERT_TRUE(record) << record.error().message();
    EXPECT_EQ(record->get_payload(), payload);
    const auto& attributes = record->get_attributes();
    ASSERT_TRUE(attributes.contains(std::string(CLutXmp::attribute_prefix) + "caption"));
    EXPECT_EQ(attributes.at(std::string(CLutXmp::attribute_prefix) + "caption").to_string(), "Camera 1");
    EXPECT_FALSE(attributes.contains(CLutXmp::payload_key));
    // XMP counts list items from 1, so the second payload appears as item 2.
    EXPECT_TRUE(attributes.contains("Xmp.Velgrane.mlutClutList.undo[1]/rdf:clutList[2]"));
}

TEST(CLutXmpCacheBase, IsTheFolderThePrefixAndTheHashOfThePath)
{
    // The two results share one number because only the file's path is hashed. A slash is added to
    // a folder that lacks one at the end and is not doubled for one that has it.
    EXPECT_EQ(CLutXmp::get_cache_base("C:\\c", "C:\\LUTs\\camera\\x.clut"), "C:\\c/clut_6815152162008596787");
    EXPECT_EQ(CLutXmp::get_cache_base("/c/", "C:\\LUTs\\camera\\x.clut"), "/c/clut_6815152162008596787");
}

TEST_F(CLutXmpTest, TheCacheIsReadAloneOnTheSecondLoad)
{
    test::ReadLog reads;
    ASSERT_TRUE(CLutXmp::load(path, test::lut_test_key(), cache, false));
    EXPECT_TRUE(test::contains(reads.take(), path));
    // Just the .meta and .clut files; no temporary is left after a complete write.
    EXPECT_EQ(entry_count(cache), 2u);

    const auto meta = nlohmann::json::parse(test::read_text(base() + ".meta"));
    ASSERT_EQ(meta.size(), 1u) << "no lut_count";
    EXPECT_TRUE(meta.at("meta").is_array());
    // The cached payload is stored enciphered with the key given to load, so a new cipher with
    // that key can read it back.
    Blowfish fresh(test::lut_test_key());
    Bytes plain;
    ASSERT_FALSE(fresh.decrypt(test::read_bytes(base() + ".clut"), plain));
    EXPECT_EQ(plain, payload);

    const auto again = CLutXmp::load(path, test::lut_test_key(), cache, false);
    ASSERT_TRUE(again);
    // The exact list matters: metadata first, then the payload, and the source file is not
    // touched.
    EXPECT_EQ(reads.take(), (std::vector<std::string>{base() + ".meta", base() + ".clut"}));
    EXPECT_EQ(again->get_payload(), payload);
    EXPECT_EQ(again->get_attributes().at(std::string(CLutXmp::attribute_prefix) + "caption").to_string(),
              "Camera 1");
}

TEST_F(CLutXmpTest, AFileWithoutAPayloadIsReadOnEveryLoad)
{
    file.payloads.clear();
    test::write_lut_file(path, file);
    test::ReadLog reads;
    for (int i = 0; i < 2; ++i) {
        const auto record = CLutXmp::load(path, test::lut_test_key(), cache, false);
        ASSERT_TRUE(record);
        // A missing payload is not an error; the record simply has none.
        EXPECT_TRUE(record->get_payload().empty());
        // The first load does write a cache entry, but one whose payload deciphers to nothing
        // counts as a miss, so the second load goes back to the source.
        EXPECT_TRUE(test::contains(reads.take(), path)) << i;
        EXPECT_EQ(test::read_bytes(base() + ".clut").size(), 8u) << "one block of padding";
    }
}

TEST_F(CLutXmpTest, AShortPayloadFileIsAMissAndIsWrittenAgain)
{
    ASSERT_TRUE(CLutXmp::load(path, test::lut_test_key(), cache, false));
    const Bytes intact = test::read_bytes(base() + ".clut");
    // 21 bytes are two whole blocks and 5 bytes over, which cannot be deciphered.
    test::write_bytes(base() + ".clut", Bytes(intact.begin(), intact.begin() + 21));
    test::ReadLog reads;
    const auto record = CLutXmp::load(path, test::lut_test_key(), cache, false);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->get_payload(), payload);
    EXPECT_TRUE(test::contains(reads.take(), path));
    // The entry is rewritten to the same bytes as before, so enciphering the same payload with the
    // same key gives the same result.
    EXPECT_EQ(test::read_bytes(base() + ".clut"), intact);
}

TEST_F(CLutXmpTest, TheTemporaryOfAWriteKilledMidwayIsRemovedAtTheNextStart)
{
    // The payload enciphers to 336 bytes: the entry's writes cannot all fit.
    ASSERT_TRUE(test::killed_while_writing([&] { (void)CLutXmp::load(path, test::lut_test_key(), cache, false); }, 200));
    std::vector<std::string> temporaries;
    // Whatever does not carry one of the two final names is a leftover of the interrupted write.
    for (const auto& entry : std::filesystem::directory_iterator(cache)) {
        if (entry.path().string() != base() + ".meta" && entry.path().string() != base() + ".clut") {
            temporaries.push_back(entry.path().string());
        }
    }
    ASSERT_EQ(temporaries.size(), 1u) << "the killed write left its temporary";
    // Backdated by an hour so that the next load takes the file for abandoned and removes it.
    test::age_file(temporaries.front(), std::chrono::hours(1));

    const auto record = CLutXmp::load(path, test::lut_test_key(), cache, false);
    ASSERT_TRUE(record) << record.error().message();
    EXPECT_EQ(record->get_payload(), payload);
    EXPECT_FALSE(std::filesystem::exists(temporaries.front()));
    EXPECT_EQ(entry_count(cache), 2u);
}

TEST_F(CLutXmpTest, ABadMetadataFileIsError602)
{
    ASSERT_TRUE(CLutXmp::load(path, test::lut_test_key(), cache, false));
    // Valid JSON without the "meta" entry. Unlike a short payload file, this is reported as an
    // error and not repaired from the source.
    test::write_bytes(base() + ".meta", Bytes{'{', '}'});
    const auto record = CLutXmp::load(path, test::lut_test_key(), cache, false);
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error().value(), 602);
    EXPECT_NE(record.error().message().find("meta"), std::string::npos) << record.error().message();
}

TEST_F(CLutXmpTest, MalformedFilesGiveTheirErrorAndLeaveNothingInTheCache)
{
    // The start shared by both 604 messages below; the second adds the reason after it.
    const std::string parsed = "clut xmp file " + path + " could not be parsed";
    test::write_bytes(path, Bytes{'<', 'x', '>'});
    auto record = CLutXmp::load(path, test::lut_test_key(), cache, false);
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error().value(), 604);
    EXPECT_EQ(record.error().message(), parsed);

    // 12 bytes are valid base64 content but one and a half cipher blocks, so the failure comes
    // after the XML and the base64 have been read.
    file.payload_texts = {base64::encode(std::string(12, 'z'), 76)};
    test::write_lut_file(path, file);
    record = CLutXmp::load(path, test::lut_test_key(), cache, false);
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error().value(), 604);
    EXPECT_EQ(record.error().message(), parsed + ": " + CLutXmp::payload_key + " is not whole cipher blocks");

    std::filesystem::remove(path);
    record = CLutXmp::load(path, test::lut_test_key(), cache, false);
    ASSERT_FALSE(record);
    // A file that is not there is 602, while one that is there but malformed is 604.
    EXPECT_EQ(record.error().value(), 602);
    EXPECT_EQ(record.error().message(), "clut xmp file " + path + " could not be opened or found");
    EXPECT_EQ(entry_count(cache), 0u);
}

TEST_F(CLutXmpTest, AWrongKeyLeavesAnEmptyPayloadAndNoCacheEntry)
{
    const auto record = CLutXmp::load(path, test::wrong_lut_test_key(), cache, false);
    ASSERT_TRUE(record);
    // The load itself succeeds with a wrong key; a caller has to check for an empty payload to
    // notice. Nothing is cached, unlike for a file that has no payload at all.
    EXPECT_TRUE(record->get_payload().empty());
    EXPECT_EQ(entry_count(cache), 0u);
}

} // namespace
} // namespace velgrane
