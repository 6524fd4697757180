#include "engine/frame_filter.h"

#include "gpu/filter.h"
#include "state/state.h"

namespace velgrane::benchmark {

// Until the film pipeline exists a frame is the empty filter: a copy of the source.
std::shared_ptr<Filter> make_frame_filter(const void* command_queue, const State&,
    const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination)
{
    auto filter = std::make_shared<Filter>(command_queue);
    filter->set_source(source);
    filter->set_destination(destination);
    return filter;
}

} // namespace velgrane::benchmark
