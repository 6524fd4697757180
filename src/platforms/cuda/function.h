#pragma once

#include "gpu/backend.h"
#include "src/platforms/cuda/command_encoder.h"
#include "src/platforms/cuda/context.h"
#include "src/platforms/cuda/driver_api.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velgrane::cuda {

// The backend part of every Function: a kernel of the queue's module, found through
// process-wide caches keyed by queue (modules by library hash, kernels by name) that are never
// emptied. The library is the embedded fat binary, or the module file at a non-empty path.
class Function final : public impl::Function {
public:
    // std::runtime_error (the CUDA check's text followed by " module: " and the path, or by
    // " kernel: " and the name) when the module or the kernel cannot be found.
    Function(std::shared_ptr<Command> command, std::string kernel_name, std::string library_path);

    void execute(const ExtentCallback& callback) override;
    void execute(const CommandEncoder::ComputeSize& size, const ArgumentCallback& callback) override;
    std::uint64_t get_block_max_size() const override { return block_max_; }
    CommandEncoder::ComputeSize get_compute_size(
        std::uint64_t width, std::uint64_t height, std::uint64_t depth) const override;
    CommandEncoder::ComputeSize get_compute_size(
        const CommandEncoder::Size& extent, const CommandEncoder::Size& block) const override;

    const std::string& get_kernel_name() const { return kernel_name_; }

private:
    CommandEncoder make_encoder() const;
    // Checks the arguments, launches on the queue and, with the wait flag, waits until every
    // earlier kernel of the device's queues has finished.
    void launch(const CommandEncoder::ComputeSize& size, CommandEncoder& encoder);

    std::shared_ptr<Command> command_;
    std::string kernel_name_;
    std::string library_path_;
    driver::CUfunction kernel_ = nullptr;
    std::uint64_t block_max_ = 8;
    // The kernel's parameter sizes, when the driver tells them.
    std::optional<std::vector<std::size_t>> parameters_;
};

} // namespace velgrane::cuda
