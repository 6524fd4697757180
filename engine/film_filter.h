#pragma once

#include "gpu/filter.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane::processor {

class Base;
class Post;

// One source frame to one finished frame: the base filter, then the post filter. The benchmark
// builds one per frame, sets its source and destination, updates it and processes it in place.
class Film : public Filter {
public:
    // `flag` is handed to the base filter; the mask reaches the base filter's effect kernels.
    Film(const void* command_queue, const State& state, bool flag,
        std::shared_ptr<TextureHolder> source = {}, std::shared_ptr<TextureHolder> destination = {},
        std::shared_ptr<TextureHolder> mask = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    ~Film() override;

    void update(const State& state);
    // The post filter blends with the frame given here, not with the base filter's result.
    void set_source(const std::shared_ptr<TextureHolder>& source) override;

private:
    friend struct ChainView;

    std::shared_ptr<Base> base_;
    std::shared_ptr<Post> post_;
};

} // namespace velgrane::processor
