#pragma once

#include "gpu/channel_transform.h"
#include "gpu/kernel.h"
#include "gpu/kernels/shared_enums.h"

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velgrane {

namespace impl {
struct UnaryKernelImpl;
}

// A separable convolution set up per channel: each of red, green, blue and alpha is split off
// into a float buffer at its own resolution (through the channel transform), convolved along
// rows and then columns with its own weights, and merged back into the destination.
class UnaryKernel : public PassKernel {
public:
    // Fills the weights of one channel (0..3) on one axis and returns the channel's resolution
    // on that axis relative to the image; no weights leaves the channel alone on that axis.
    using WeightsFunction =
        std::function<float(int channel, std::vector<float>& weights, const std::any& user_data)>;

    struct Options {
        WeightsFunction row;
        WeightsFunction column;
        // Handed unchanged to both functions; without it no weights are computed.
        std::any user_data;
        // Multiplies every weight.
        float amplify = 1.0f;
        int edge_mode = VLGR_ADDRESS_CLAMP;
        // In the two-launch blur, the channels that are neither convolved nor transformed reach
        // the merge through the rows buffer instead of a second read of the source. Same texels.
        bool unblurred_through_rows = false;
    };

    UnaryKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
        std::shared_ptr<TextureHolder> destination, Options options,
        const ChannelTransform& transform = {},
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    ~UnaryKernel() override;

    using Kernel::process;
    // Needs both a source and a destination, else does nothing. Into a distinct destination,
    // the channels that get no convolution are copied from the source.
    void process() override;

    virtual void set_options(const Options& options);
    virtual const Options& get_options() const;
    virtual Options& get_options();
    virtual void set_user_data(const std::any& user_data);
    // Takes effect at the next run.
    void set_transform(const ChannelTransform& transform);

private:
    void update_weights();
    // Every convolved channel in two launches when all keep the image's resolution and source
    // and destination are one size; false leaves the work to the passes per channel.
    bool fused_process(const std::shared_ptr<TextureHolder>& source,
        const std::shared_ptr<TextureHolder>& destination);

    std::shared_ptr<impl::UnaryKernelImpl> impl_;
};

} // namespace velgrane
