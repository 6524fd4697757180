/*
 * Checks when a CLutFile recomputes id_hash from its id and when it keeps the stored value: copy
 * construction keeps it, while assignment, set() and set_profile() hash the id anew. A State
 * holding such references must behave the same way for each of them. The last test covers how the
 * file path is joined.
 */
#include "gpu/core/string_hash.h"
#include "state/clut_file.h"
#include "state/state.h"

#include <gtest/gtest.h>

#include <string>

namespace velgrane {
namespace {

using states::CLutFile;

// The largest 64-bit value, which a reference carries until its id is hashed.
constexpr std::uint64_t unresolved = 18446744073709551615ull;
// The FNV-1a offset basis, which is the hash of an empty text because no byte gets mixed in.
constexpr std::uint64_t empty_hash = 14695981039346656037ull;

// The 7 is deliberately out of step with the id, so a kept hash can be told from a recomputed one.
CLutFile with_stale_hash(const std::string& id)
{
    CLutFile lut;
    lut.id = id;
    lut.id_hash = 7;
    lut.is_exist = true;
    lut.normalize = false;
    lut.local_path = "/luts/a.cube";
    lut.cache_dir_path = "/cache";
    lut.storage_dir_path = "/store";
    return lut;
}

// id_hash is left out because copying and assignment differ in it.
void expect_same_reference(const CLutFile& a, const CLutFile& b)
{
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.is_exist, b.is_exist);
    EXPECT_EQ(a.normalize, b.normalize);
    EXPECT_EQ(a.local_path, b.local_path);
    EXPECT_EQ(a.cache_dir_path, b.cache_dir_path);
    EXPECT_EQ(a.storage_dir_path, b.storage_dir_path);
}

TEST(CLutFileTest, CopyKeepsHashAssignmentRehashesTheId)
{
    const CLutFile source = with_stale_hash("film-a");

    const CLutFile copied(source);
    expect_same_reference(copied, source);
    EXPECT_EQ(copied.id_hash, 7u);

    // Declaration and assignment stay apart: written as one statement this would be copy
    // construction and keep the 7.
    CLutFile assigned;
    assigned = source;
    expect_same_reference(assigned, source);
    EXPECT_EQ(assigned.id_hash, hash::fnv1a("film-a"));

    // The empty-id case: a fresh reference is unresolved, an assigned one carries the hash of "".
    const CLutFile fresh;
    EXPECT_EQ(CLutFile(fresh).id_hash, unresolved);
    CLutFile reset = source;
    reset = fresh;
    EXPECT_EQ(reset.id_hash, empty_hash);
}

TEST(CLutFileTest, StateCopyKeepsAndStateAssignmentRecomputesEveryHash)
{
    State source;
    // Writing the ids directly bypasses set(), so the hashes in source remain unresolved.
    source.film.profile.id = "film-a";
    source.print_options.print_media.profile.id = "print-b";
    source.input.camera.profile.id = "";

    const State copied(source);
    State assigned;
    assigned = source;

    const CLutFile* copies[] = {
        &copied.film.profile, &copied.print_options.print_media.profile, &copied.input.camera.profile};
    const CLutFile* assignments[] = {&assigned.film.profile,
        &assigned.print_options.print_media.profile, &assigned.input.camera.profile};
    const std::string ids[] = {"film-a", "print-b", ""};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(ids[k]);
        EXPECT_EQ(copies[k]->id_hash, unresolved);
        EXPECT_EQ(assignments[k]->id_hash, hash::fnv1a(ids[k]));
        EXPECT_EQ(assignments[k]->id, ids[k]);
    }
}

TEST(CLutFileTest, SetAndSetProfileHashTheId)
{
    // The type is local to this test, so set_profile() cannot depend on one particular record
    // class.
    struct Record {
        std::string id;
        std::string local_path;
    };
    CLutFile lut;
    lut.set("camera-x", "/LUTs/camera/x.cube");
    EXPECT_EQ(lut.get_id(), "camera-x");
    EXPECT_EQ(lut.id_hash, hash::fnv1a("camera-x"));
    EXPECT_EQ(lut.local_path, "/LUTs/camera/x.cube");

    lut.set_profile(Record{"film-y", "/LUTs/film/y.cube"});
    EXPECT_EQ(lut.get_id(), "film-y");
    EXPECT_EQ(lut.id_hash, hash::fnv1a("film-y"));
    EXPECT_EQ(lut.local_path, "/LUTs/film/y.cube");
}

TEST(CLutFileTest, PathIsPlainConcatenation)
{
    struct Case {
        std::string storage;
        std::string local;
        std::string expected;
    };
    // No separator is added or removed: "/store" and "a.cube" give "/storea.cube", so the local
    // path has to bring its own leading slash.
    const Case cases[] = {
        {"/home/u/.local/share/velgrane/c1", "/LUTs/film/a.cube", "/home/u/.local/share/velgrane/c1/LUTs/film/a.cube"},
        {"", "/LUTs/film/a.cube", "/LUTs/film/a.cube"},
        {"/store/", "/a.cube", "/store//a.cube"},
        {"/store", "a.cube", "/storea.cube"},
        {"/store", "", "/store"},
    };
    for (const auto& c : cases) {
        CLutFile lut;
        lut.set_storage_dir_path(c.storage);
        lut.local_path = c.local;
        // The cache directory is set as well, to show that it does not enter get_path().
        lut.set_cache_dir_path("/cache/" + c.local);
        EXPECT_EQ(lut.get_path(), c.expected) << c.storage << " + " << c.local;
        EXPECT_EQ(lut.get_cache_dir_path(), "/cache/" + c.local);
    }
}

} // namespace
} // namespace velgrane
