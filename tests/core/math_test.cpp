/*
 * Checks the small float vectors, whose members x to w read and write the vector's own elements.
 * Such an accessor must follow its own vector through copies, assignment from temporaries and
 * reallocation, so the tests change or destroy the source and then read the copy.
 */
#include "gpu/core/math.h"

#include <gtest/gtest.h>

#include <memory>

namespace velgrane::math {
namespace {

TEST(MathTest, BraceListFillsAndZeroes)
{
    const float2 a{};
    EXPECT_EQ(a.x.get(), 0.0f);
    EXPECT_EQ(a.y.get(), 0.0f);
    const float3 b{0.5f};
    EXPECT_EQ(b.x.ref(), 0.5f);
    EXPECT_EQ(b.y.ref(), 0.0f);
    EXPECT_EQ(b.z.ref(), 0.0f);
    const float4 c{1, 2, 3, 4};
    EXPECT_EQ(c.x.ref(), 1.0f);
    EXPECT_EQ(c.y.ref(), 2.0f);
    EXPECT_EQ(c.z.ref(), 3.0f);
    EXPECT_EQ(c.w.ref(), 4.0f);
    EXPECT_EQ(c.n_elem, 4u);
    EXPECT_EQ(c(2), 3.0f);
}

TEST(MathTest, OverlongListThrows)
{
    try {
        float2 v{1, 2, 3};
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Col::fixed: initialiser list is too long");
    }
}

TEST(MathTest, CopiesAreIndependent)
{
    // The source lives on the heap so that reset() frees it while b and c are still in use. b was
    // assigned before x became 7 and c copied after, hence 1 and 7.
    auto a = std::make_unique<float3>(float3{1, 2, 3});
    float3 b{};
    b = *a;
    a->x.set(7);
    EXPECT_EQ(b.x.ref(), 1.0f);
    const float3 c(*a);
    a.reset();
    EXPECT_EQ(b.y.get(), 2.0f);
    EXPECT_EQ(c.x.get(), 7.0f);
    b.z.ref() = 9;
    EXPECT_EQ(b(2), 9.0f);
    EXPECT_EQ(c.z.get(), 3.0f);
}

TEST(MathTest, AssignmentFromTemporariesKeepsOwnValues)
{
    float4 first{};
    float4 second{};
    // Each temporary dies at its semicolon, so an accessor still tied to it would no longer read
    // this vector's value.
    first = float4{1, 1, 1, 1};
    second = float4{2, 2, 2, 2};
    EXPECT_EQ(first.w.get(), 1.0f);
    EXPECT_EQ(second.w.get(), 2.0f);

    float2 moved = float2{5, 6};
    EXPECT_EQ(moved.x.get(), 5.0f);
    EXPECT_EQ(moved.y.get(), 6.0f);
    moved.y = 8.0f;
    EXPECT_EQ(static_cast<float>(moved.y), 8.0f);
    EXPECT_EQ(moved.memptr()[1], 8.0f);
}

TEST(MathTest, Flatten)
{
    EXPECT_TRUE(flatten(std::vector<float3>{}).empty());
    EXPECT_EQ(flatten(std::vector<float3>{{1, 2, 3}, {4, 5, 6}}), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    std::vector<float2> grown;
    // Growing without a reserve forces the elements to move. Element 49 puts its x at index 98 of
    // the flat list.
    for (int i = 0; i < 50; ++i) {
        grown.push_back(float2{float(i), float(-i)});
    }
    const auto flat = flatten(grown);
    ASSERT_EQ(flat.size(), 100u);
    EXPECT_EQ(flat[98], 49.0f);
    EXPECT_EQ(grown[49].y.get(), -49.0f) << "accessors survive vector reallocation";
}

} // namespace
} // namespace velgrane::math
