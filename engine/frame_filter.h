#pragma once

#include <memory>

namespace velgrane {

class Filter;
class TextureHolder;
struct State;

namespace benchmark {

// The filter one benchmark frame runs: made for the queue from the state, with its source
// and destination set, ready for an in-place run. Every frame makes a new one, and the
// benchmark times making it as well as running it.
std::shared_ptr<Filter> make_frame_filter(const void* command_queue, const State& state,
    const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination);

} // namespace benchmark
} // namespace velgrane
