#pragma once

#include "gpu/command.h"
#include "gpu/command_encoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velgrane {

namespace impl {
class Function;
}

// A command that runs one named kernel of the kernel library (an empty library path means the
// library embedded in the program). The kernel is found once, by the constructor, which
// throws std::runtime_error when it cannot.
class Function : public Command {
public:
    // Binds every argument of the kernel by index and returns the extent of the work.
    using ArgumentCallback = std::function<CommandEncoder::Size(CommandEncoder&)>;

    Function(const void* command_queue, std::string kernel_name,
        bool wait_until_completed = default_wait_until_completed, std::string library_path = {});
    ~Function() override;

    virtual std::uint64_t get_block_max_size() const;
    virtual CommandEncoder::ComputeSize get_compute_size(
        const std::shared_ptr<TextureHolder>& texture) const;
    virtual CommandEncoder::ComputeSize get_compute_size(const CommandEncoder::Size& size) const;
    virtual CommandEncoder::ComputeSize get_compute_size(
        std::uint64_t width, std::uint64_t height, std::uint64_t depth) const;

    // Launches on the command's queue; blocks until done only when the wait flag is set.
    // Failures (including an argument the callback left unbound) are std::runtime_error.
    void execute(const ArgumentCallback& callback);
    // Launches over the extent in blocks of the given shape (the extent rounded up to whole
    // blocks), for kernels whose work items share a tile of their block.
    void execute(const CommandEncoder::Size& extent, const CommandEncoder::Size& block,
        const std::function<void(CommandEncoder&)>& bind);

    const std::string& get_name() const { return kernel_name_; }
    const std::string& get_library_path() const { return library_path_; }

private:
    std::string kernel_name_;
    std::string library_path_;
    std::shared_ptr<impl::Function> function_;
};

// Releases the kernels and programs that every function of a queue shares (functions still alive
// keep theirs; later ones build them again). The ordered shutdown calls it after the last pass,
// while the device cache still lives.
void release_shared_programs();

} // namespace velgrane
