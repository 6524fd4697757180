// The film kernels that only copy until their effect is built: each is made the way the
// pipeline makes it and must deliver its source unchanged, to its own destination and in place.
// An effect that is built takes its row out (and its line out of the README's list of what
// the program does not do).

#include "kernels/film_grain.h"
#include "kernels/scan_grain.h"
#include "tests/kernels/support/film_kernel_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace velgrane {
namespace {

struct StubCase {
    std::string name;
    std::function<std::shared_ptr<Kernel>(const State&)> make;
};

template <class K>
StubCase from_state(std::string name)
{
    return {std::move(name), [](const State& state) { return test::make_film_kernel<K>(state); }};
}

std::vector<StubCase> stub_cases()
{
    return {
        from_state<FilmGrainKernel>("FilmGrainKernel"),
        from_state<ScanGrainKernel>("ScanGrainKernel"),
    };
}

TEST(FilmKernelStubs, EachCopiesItsSourceToItsDestinationAndInPlace)
{
    const test::Image source = test::random_image(21);
    for (const auto& stub : stub_cases()) {
        SCOPED_TRACE(stub.name);
        const auto kernel = stub.make(test::test_state());
        EXPECT_TRUE(test::images_near(test::run_film_kernel(*kernel, source), source, 0.0f));
        EXPECT_TRUE(test::images_near(test::run_film_kernel_in_place(*kernel, source), source, 0.0f));
    }
}

} // namespace
} // namespace velgrane
