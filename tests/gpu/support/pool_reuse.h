#pragma once

// Whether repeated frames live off the texture pool's shelves.

#include <functional>

namespace velgrane::test {

// Runs `frames` and checks that they were served from the pool alone: something reused, nothing
// made or dropped, and as many textures lent and textures and buffers idle afterwards as before.
void expect_frames_reuse_the_pool(const std::function<void()>& frames);

} // namespace velgrane::test
