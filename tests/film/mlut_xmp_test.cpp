/*
 * Exercises MLutXmp::load on both of its paths: parsing and deciphering the source file, and
 * answering from a cache entry. The fixture writes a good LUT file before each test; a test then
 * alters the file, the key or the cache, loads again and compares payloads, attributes and errors.
 * A cache entry is one .meta file plus a numbered .clut file per payload, all sharing the base
 * name from get_cache_base. ReadLog shows which files a load opened, which is how a hit is told
 * from a miss.
 */
#include "src/film/mlut_xmp.h"

#include "gpu/core/base64.h"
#include "platform/blowfish.h"
#include "tests/film/support/lut_fixtures.h"
#include "tests/film/support/read_log.h"
#include "tests/platform/support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <set>

namespace velgrane {
namespace {

using test::LutFile;
using Bytes = std::vector<std::uint8_t>;

// The start of a list item's key; the tests append the item number and a closing bracket. Items
// count from 1, while the payload vector and the .clut files count from 0, so item 1 is
// payloads[0] and .clut0.
constexpr const char* list_key = "Xmp.Velgrane.mlutClutList.undo[1]/rdf:clutList[";

std::vector<std::string> folder_entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted to allow comparison with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Uses a new Blowfish object for each call, so the bytes come out right only if they were
// enciphered without carrying state over from an earlier payload. decrypt returns an error value
// that tests false on success.
Bytes decipher_alone(const Bytes& cipher)
{
    Blowfish fresh(test::lut_test_key());
    Bytes plain;
    EXPECT_FALSE(fresh.decrypt(cipher, plain));
    return plain;
}

class MLutXmpTest : public ::testing::Test {
protected:
    // Must stay the first member: path and cache are initialised from it, in declaration order.
    test::TempDir folder;
    std::string path = folder / "stock.mlut";
    std::string cache = folder / "cache";
    // Sizes around the block size: padding of 1 to 8 bytes.
    std::vector<Bytes> payloads = {test::pseudo_random_bytes(1000, 1), test::pseudo_random_bytes(64, 2),
                                   test::pseudo_random_bytes(9, 3)};
    LutFile file;

    void SetUp() override
    {
        std::filesystem::create_directories(cache);
        file.attributes = {{"nsexpandBlendingMode", "3"}, {"nsexpandImpact", "0.75"}, {"caption", "Stock 1"}};
        // file takes a copy, so a test may change file.payloads and still have the originals in
        // payloads to compare with.
        file.payloads = payloads;
        test::write_lut_file(path, file);
    }

    std::string base() const { return MLutXmp::get_cache_base(cache, path); }
};

TEST_F(MLutXmpTest, ReadsTheThreePayloadsAndEveryAttribute)
{
    const auto record = MLutXmp::load(path, test::lut_test_key());
    ASSERT_TRUE(record) << record.error().message();
    EXPECT_EQ(record->get_payloads(), payloads);
    EXPECT_EQ(record->get_expand_blending_mode(), 3);
    EXPECT_EQ(record->get_expand_impact(), 0.75f);
    ASSERT_TRUE(record->get_attribute("caption"));
    EXPECT_EQ(record->get_attribute("caption")->to_string(), "Stock 1");
    const auto& attributes = record->get_attributes();
    for (const char* name : {"nsexpandBlendingMode", "nsexpandImpact", "caption"}) {
        EXPECT_TRUE(attributes.contains(std::string(MLutXmp::attribute_prefix) + name)) << name;
    }
    // Properties that are not payloads are kept whatever their key: the containers and the
    // items' qualifiers too.
    EXPECT_TRUE(attributes.contains("Xmp.Velgrane.mlutClutList.undo"));
    EXPECT_TRUE(attributes.contains(std::string(list_key) + "1]/?xml:lang"));
    for (int i = 1; i <= 3; ++i) {
        // Once deciphered with the key, a payload is found only in get_payloads and no longer
        // among the attributes.
        EXPECT_FALSE(attributes.contains(list_key + std::to_string(i) + "]")) << "payload " << i;
    }
}

// The loader deciphers the payloads as one chain, carrying the last cipher block of one into the
// next. Here each was enciphered from a fresh start, so the second payload gets the wrong
// carry-over. That spoils its first 8 bytes only, since later blocks depend on cipher blocks of
// their own payload. Its size survives because the padding sits in the last block. The first
// payload starts fresh either way and is intact.
TEST_F(MLutXmpTest, PayloadsEncipheredOneByOneComeBackWithADamagedFirstBlock)
{
    file.chained = false;
    test::write_lut_file(path, file);
    const auto record = MLutXmp::load(path, test::lut_test_key());
    ASSERT_TRUE(record);
    ASSERT_EQ(record->get_payloads().size(), 3u);
    EXPECT_EQ(record->get_payloads()[0], payloads[0]);
    const Bytes& second = record->get_payloads()[1];
    ASSERT_EQ(second.size(), payloads[1].size());
    EXPECT_NE(Bytes(second.begin(), second.begin() + 8), Bytes(payloads[1].begin(), payloads[1].begin() + 8));
    EXPECT_EQ(Bytes(second.begin() + 8, second.end()), Bytes(payloads[1].begin() + 8, payloads[1].end()));
}

TEST_F(MLutXmpTest, WithoutAKeyThePayloadsStayAttributes)
{
    const auto record = MLutXmp::load(path);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->get_payloads().empty());
    // One object deciphers all three payloads, and in list order, because its state after one
    // payload is needed to start the next.
    Blowfish chain(test::lut_test_key());
    for (int i = 1; i <= 3; ++i) {
        const auto it = record->get_attributes().find(list_key + std::to_string(i) + "]");
        ASSERT_NE(it, record->get_attributes().end()) << i;
        // The attribute holds the base64 text of the cipher bytes, just as the file carries it.
        const std::string text = base64::decode(it->second.to_string());
        Bytes plain;
        ASSERT_FALSE(chain.decrypt(Bytes(text.begin(), text.end()), plain)) << i;
        EXPECT_EQ(plain, payloads[i - 1]) << "the attribute is the payload's text, payload " << i;
    }
}

TEST_F(MLutXmpTest, MissingAttributesGiveTheirDefaults)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> attributes;
        int mode;
        float impact;
    };
    // A missing impact gives 1.0, but one that is present and is not a number gives 0.0. For the
    // mode both cases give 0, and negative values pass through.
    const Case cases[] = {
        {{}, 0, 1.0f},
        {{{"caption", "x"}}, 0, 1.0f},
        {{{"nsexpandBlendingMode", "-2"}}, -2, 1.0f},
        {{{"nsexpandImpact", "0.5"}}, 0, 0.5f},
        {{{"nsexpandBlendingMode", "abc"}, {"nsexpandImpact", "abc"}}, 0, 0.0f},
    };
    for (const Case& c : cases) {
        file.attributes = c.attributes;
        test::write_lut_file(path, file);
        // Loads without a cache folder, so every case sees the file just written at the same path.
        const auto record = MLutXmp::load(path, test::lut_test_key());
        ASSERT_TRUE(record);
        EXPECT_EQ(record->get_expand_blending_mode(), c.mode);
        EXPECT_EQ(record->get_expand_impact(), c.impact);
        EXPECT_FALSE(record->get_attribute("absent"));
    }
}

// Only the LUT path is hashed, as the same number under two folders shows. The folder gets a slash
// only if it lacks one. The path is not normalised, so /a//b.mlut and /a/b.mlut get separate
// entries. The number is pinned because a different hash would no longer find the entries already
// on disk.
TEST(MLutXmpCacheBase, IsTheFolderThePrefixAndTheHashOfThePathAsGiven)
{
    EXPECT_EQ(MLutXmp::get_cache_base("C:\\c", "C:\\LUTs\\film\\stock.mlut"), "C:\\c/mlut_15625644431457501172");
    EXPECT_EQ(MLutXmp::get_cache_base("/c/", "C:\\LUTs\\film\\stock.mlut"), "/c/mlut_15625644431457501172");
    EXPECT_NE(MLutXmp::get_cache_base("/c", "/a//b.mlut"), MLutXmp::get_cache_base("/c", "/a/b.mlut"));
}

TEST_F(MLutXmpTest, TheCacheHoldsTheMetadataAndEachPayloadEncipheredAnew)
{
    const auto record = MLutXmp::load(path, test::lut_test_key(), cache, false);
    ASSERT_TRUE(record);
    // Strips the folder and the slash after it, leaving the base name that folder_entries returns.
    const std::string name = base().substr(cache.size() + 1);
    EXPECT_EQ(folder_entries(cache),
              (std::vector<std::string>{name + ".clut0", name + ".clut1", name + ".clut2", name + ".meta"}));

    const std::string meta_text = test::read_text(base() + ".meta");
    EXPECT_EQ(meta_text.find('\n'), std::string::npos);
    // rfind with position 0 can match only at the start, so this checks the prefix and with it the
    // order of the two members.
    EXPECT_EQ(meta_text.rfind("{\"lut_count\":3,\"meta\":[", 0), 0u) << meta_text;
    const auto meta = nlohmann::json::parse(meta_text);
    // Must hold before the loop below, which steps the attribute iterator once per entry and would
    // otherwise run past the end. The entries stand in the order of get_attributes.
    ASSERT_EQ(meta.at("meta").size(), record->get_attributes().size());
    auto attribute = record->get_attributes().begin();
    for (const auto& entry : meta.at("meta")) {
        EXPECT_EQ(entry.at("key"), attribute->first);
        EXPECT_EQ(entry.at("type_id"), 65541) << "Exiv2's XMP text";
        EXPECT_EQ(entry.at("value"), attribute->second.to_string());
        ++attribute;
    }
    // In the source the payloads form one cipher chain; in the cache each file can be deciphered
    // without the others.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(decipher_alone(test::read_bytes(base() + ".clut" + std::to_string(i))), payloads[i]) << i;
    }
}

TEST_F(MLutXmpTest, ASecondLoadReadsOnlyTheCacheFiles)
{
    test::ReadLog reads;
    ASSERT_TRUE(MLutXmp::load(path, test::lut_test_key(), cache, false));
    EXPECT_TRUE(test::contains(reads.take(), path));

    const auto again = MLutXmp::load(path, test::lut_test_key(), cache, false);
    ASSERT_TRUE(again);
    // take empties the log, so this list is the second load alone: the metadata first, then the
    // payloads in order. The source is not among them.
    EXPECT_EQ(reads.take(), (std::vector<std::string>{base() + ".meta", base() + ".clut0", base() + ".clut1",
                                                      base() + ".clut2"}));
    EXPECT_EQ(again->get_payloads(), payloads);
    EXPECT_EQ(again->get_expand_blending_mode(), 3);
    EXPECT_EQ(again->get_expand_impact(), 0.75f);
    EXPECT_EQ(again->get_attribute("caption")->to_string(), "Stock 1");

    // No validation against the source: a replaced file keeps its cached contents, until forced.
    file.payloads = {test::pseudo_random_bytes(40, 9)};
    test::write_lut_file(path, file);
    EXPECT_EQ(MLutXmp::load(path, test::lut_test_key(), cache, false)->get_payloads(), payloads);
    // The last argument forces a read of the source even though a complete entry exists.
    EXPECT_EQ(MLutXmp::load(path, test::lut_test_key(), cache, true)->get_payloads(), file.payloads);
    EXPECT_TRUE(test::contains(reads.take(), path));
}

TEST_F(MLutXmpTest, AMissingOrShortPayloadFileIsAMissAndIsWrittenAgain)
{
    // Returns a function that cuts a file to the given length. The .clut0 file is 1008 bytes long,
    // 1000 of payload and 8 of padding, so each of the lengths used below loses data.
    const auto shorten = [](std::size_t length) {
        return [length](const std::string& file_path) {
            Bytes bytes = test::read_bytes(file_path);
            bytes.resize(length);
            test::write_bytes(file_path, bytes);
        };
    };
    const std::function<void(const std::string&)> damages[] = {
        shorten(13),  // cut inside a block
        shorten(64),  // cut at a block boundary: the padding is lost
        shorten(0),
        [](const std::string& file_path) { std::filesystem::remove(file_path); },
    };
    for (const auto& damage : damages) {
        // Makes sure a complete entry exists before the damage. From the second round on, the load
        // at the end of the previous round has already repaired it.
        ASSERT_TRUE(MLutXmp::load(path, test::lut_test_key(), cache, false));
        const Bytes intact = test::read_bytes(base() + ".clut0");
        damage(base() + ".clut0");

        test::ReadLog reads;
        const auto record = MLutXmp::load(path, test::lut_test_key(), cache, false);
        ASSERT_TRUE(record) << record.error().message();
        EXPECT_EQ(record->get_payloads(), payloads);
        EXPECT_TRUE(test::contains(reads.take(), path)) << "the source is read";
        // Equality byte for byte also requires that enciphering the same payload twice gives the
        // same output.
        EXPECT_EQ(test::read_bytes(base() + ".clut0"), intact) << "the entry is written again";
    }
    const auto names = folder_entries(cache);
    EXPECT_EQ(names.size(), 4u) << "no temporary file is left";
}

// A cache write killed midway leaves its temporary; the first load from that cache in a later
// process removes it, but never a temporary of a run still writing, one that may just have been
// written, or a file the readers did not name.
TEST_F(MLutXmpTest, TheTemporaryOfAWriteKilledMidwayIsRemovedAtTheNextStart)
{
    // The first payload enciphers to 1008 bytes: the entry's writes cannot all fit.
    ASSERT_TRUE(test::killed_while_writing([&] { (void)MLutXmp::load(path, test::lut_test_key(), cache, false); }, 512));
    const std::string name = base().substr(cache.size() + 1);
    const std::set<std::string> entry = {name + ".meta", name + ".clut0", name + ".clut1", name + ".clut2"};
    // Lists whatever is in the cache folder besides the four files of a finished entry. Some of
    // those four may exist after the killed write, so they are left out by name.
    const auto leftovers = [&] {
        std::set<std::string> names;
        for (const std::string& n : folder_entries(cache)) {
            if (!entry.contains(n)) {
                names.insert(n);
            }
        }
        return names;
    };
    const std::set<std::string> killed = leftovers();
    ASSERT_EQ(killed.size(), 1u) << "the killed write left its temporary";
    const std::string temporary = *killed.begin();

    // Runs in a child because old temporaries are cleared on a process's first load from a cache.
    // A load in the test process here would use that up before the check below.
    EXPECT_TRUE(test::in_child([&] {
        return MLutXmp::load(path, test::lut_test_key(), cache, false).has_value()
            && std::filesystem::exists(cache + "/" + temporary);
    })) << "a temporary that may just have been written stays";

    // Its process id goes into the name of in_progress, which makes that temporary look like the
    // work of a run that is still alive.
    const test::IdleProcess still_writing;
    const std::string in_progress = name + ".clut0.tmp-" + std::to_string(still_writing.pid()) + "-a1B2c3";
    const std::string foreign = name + ".meta.a1B2c3";
    for (const std::string& n : {temporary, in_progress, foreign}) {
        if (n != temporary) {
            test::write_bytes(cache + "/" + n, {1});
        }
        // All three are made an hour old so that age protects none of them. in_progress must then
        // survive because its process lives, and foreign because its name lacks the .tmp- part
        // with a process id.
        test::age_file(cache + "/" + n, std::chrono::hours(1));
    }
    const auto record = MLutXmp::load(path, test::lut_test_key(), cache, false);
    ASSERT_TRUE(record) << record.error().message();
    EXPECT_EQ(record->get_payloads(), payloads);
    EXPECT_EQ(leftovers(), (std::set<std::string>{in_progress, foreign}));
}

// A count of 0 is valid JSON and raises no error, unlike the texts in the next test. The load
// treats it as a miss, reads the source and writes the entry again with a count of 3.
TEST_F(MLutXmpTest, AMetadataFileWithoutPayloadsIsAMiss)
{
    ASSERT_TRUE(MLutXmp::load(path, test::lut_test_key(), cache, false));
    test::write_bytes(base() + ".meta", Bytes{'{', '"', 'l', 'u', 't', '_', 'c', 'o', 'u', 'n', 't', '"', ':', '0',
                                              ',', '"', 'm', 'e', 't', 'a', '"', ':', '[', ']', '}'});
    test::ReadLog reads;
    const auto record = MLutXmp::load(path, test::lut_test_key(), cache, false);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->get_payloads(), payloads);
    EXPECT_TRUE(test::contains(reads.take(), path));
    EXPECT_EQ(nlohmann::json::parse(test::read_text(base() + ".meta")).at("lut_count"), 3);
}

TEST_F(MLutXmpTest, ABadMetadataFileIsError602WithTheParsersText)
{
    // In turn: no JSON at all, no count, a count of the wrong type, no list, and a list entry
    // whose key is not a string.
    const std::string texts[] = {"not json", "{\"meta\":[]}", "{\"lut_count\":\"3\",\"meta\":[]}",
                                 "{\"lut_count\":3}", "{\"lut_count\":3,\"meta\":[{\"key\":1}]}"};
    for (const std::string& text : texts) {
        // Fills the cache with a good entry to spoil. This works only because the end of the loop
        // removes the bad .meta, which would otherwise make this load fail with error 602.
        ASSERT_TRUE(MLutXmp::load(path, test::lut_test_key(), cache, false));
        test::write_bytes(base() + ".meta", Bytes(text.begin(), text.end()));
        // What the JSON library itself says of this text.
        std::string expected;
        // Reads the members in the order the loader is expected to: the count, then the list, then
        // each key. The first failure decides the text, so for a file holding only the count the
        // exception comes from the missing list.
        try {
            const auto meta = nlohmann::json::parse(text);
            (void)meta.at("lut_count").get<std::int64_t>();
            for (const auto& entry : meta.at("meta")) {
                (void)entry.at("key").get<std::string>();
            }
        } catch (const std::exception& e) {
            expected = e.what();
        }
        ASSERT_FALSE(expected.empty()) << text;

        test::ReadLog reads;
        const auto record = MLutXmp::load(path, test::lut_test_key(), cache, false);
        ASSERT_FALSE(record) << text;
        EXPECT_EQ(record.error().value(), 602) << text;
        EXPECT_EQ(record.error().message(), expected) << text;
        EXPECT_FALSE(test::contains(reads.take(), path)) << "no fall-back to the source: " << text;
        std::filesystem::remove(base() + ".meta");
    }
}

TEST_F(MLutXmpTest, MalformedFilesGiveTheirErrorAndLeaveNothingInTheCache)
{
    struct Case {
        std::string name;
        std::function<void()> write;
        int code;
        // Compared with the whole message below, not just with its start.
        std::string message_start;
    };
    const std::string parsed = "mlut xmp file " + path + " could not be parsed";
    const Case cases[] = {
        {"not XMP", [&] { test::write_bytes(path, Bytes{'n', 'o', 't', ' ', 'x', 'm', 'p'}); }, 604, parsed},
        {"broken XML",
         [&] {
             const std::string packet = test::lut_packet(file);
             test::write_bytes(path, Bytes(packet.begin(), packet.begin() + packet.size() / 2));
         },
         604, parsed},
        {"a payload not whole cipher blocks",
         [&] {
             LutFile bad = file;
             // 13 bytes is not a multiple of the 8-byte block, while 16 is, so the error has to
             // name item 1.
             bad.payload_texts = {base64::encode(std::string(13, 'x'), 76), base64::encode(std::string(16, 'y'), 76)};
             test::write_lut_file(path, bad);
         },
         604, parsed + ": " + list_key + "1] is not whole cipher blocks"},
        {"no file", [&] { std::filesystem::remove(path); }, 602,
         "mlut xmp file " + path + " could not be opened or found"},
    };
    // The cache has to be empty after each case, which also keeps a later case from being answered
    // by an entry of an earlier one. The case without a file can come last because each of the
    // others writes path anew.
    for (const Case& c : cases) {
        c.write();
        const auto record = MLutXmp::load(path, test::lut_test_key(), cache, false);
        ASSERT_FALSE(record) << c.name;
        EXPECT_EQ(record.error().value(), c.code) << c.name;
        EXPECT_EQ(record.error().message(), c.message_start) << c.name;
        EXPECT_TRUE(folder_entries(cache).empty()) << c.name;
    }
}

// The attributes are not enciphered, so the load succeeds and the mode is still 3, but each
// payload comes back empty. Keeping such an entry would hand the empty payloads to a later load
// that has the right key.
TEST_F(MLutXmpTest, AWrongKeyLeavesEmptyPayloadsAndNoCacheEntry)
{
    const auto record = MLutXmp::load(path, test::wrong_lut_test_key(), cache, false);
    ASSERT_TRUE(record) << "the key shows only when the images are decoded";
    ASSERT_EQ(record->get_payloads().size(), 3u);
    for (const Bytes& payload : record->get_payloads()) {
        EXPECT_TRUE(payload.empty());
    }
    EXPECT_EQ(record->get_expand_blending_mode(), 3);
    EXPECT_TRUE(folder_entries(cache).empty());
}

TEST_F(MLutXmpTest, APlainArrayOfPayloadsGivesNone)
{
    // Without qualifiers Exiv2 keeps the list as one array value, so no clutList item is named.
    file.qualified = false;
    test::write_lut_file(path, file);
    const auto record = MLutXmp::load(path, test::lut_test_key());
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->get_payloads().empty());
}

TEST_F(MLutXmpTest, ACacheFolderThatCannotBeWrittenLeavesTheLoadToTheSource)
{
    test::write_bytes(folder / "plain", Bytes{1});
    // The first folder cannot exist, because its parent is a plain file. The second could be
    // created, but the load must not do so, as the check after the loop confirms.
    for (const std::string& unusable : {folder / "plain/cache", folder / "missing"}) {
        test::ReadLog reads;
        // Loads twice, since only the second load shows that nothing was kept from the first.
        for (int i = 0; i < 2; ++i) {
            const auto record = MLutXmp::load(path, test::lut_test_key(), unusable, false);
            ASSERT_TRUE(record) << unusable;
            EXPECT_EQ(record->get_payloads(), payloads);
            EXPECT_TRUE(test::contains(reads.take(), path));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

} // namespace
} // namespace velgrane
