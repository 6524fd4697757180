#pragma once

#include "gpu/filter.h"
#include "state/state.h"

#include <memory>
#include <string>

namespace velgrane {

class ClippingColorsKernel;
class FalseColorsKernel;
class GateWeaveKernel;
class OutputBlendKernel;
class StreamTransform;

namespace processor {

// The output chain after the base filter: output blend with the unprocessed frame, gate weave,
// and the false-colour and clipping-colour views between a pair of stream transforms.
class Post : public Filter {
public:
    Post(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> unprocessed, std::shared_ptr<TextureHolder> destination,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    ~Post() override;

    void update(const State& state);
    // The frame the output blend blends with; nothing without an output blend.
    void set_unprocessed_source(const std::shared_ptr<TextureHolder>& texture);

private:
    friend struct ChainView;

    // Released in reverse order by the destructor, before the chain.
    std::shared_ptr<StreamTransform> input_transform_;
    std::shared_ptr<StreamTransform> output_transform_;
    std::shared_ptr<FalseColorsKernel> false_colors_;
    std::shared_ptr<ClippingColorsKernel> clipping_colors_;
    std::shared_ptr<OutputBlendKernel> output_blend_;
    std::shared_ptr<GateWeaveKernel> gate_weave_;
};

} // namespace processor
} // namespace velgrane
