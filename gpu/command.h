#pragma once

#include "gpu/extent.h"
#include "gpu/texture_desc.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace velgrane {

class TextureHolder;

namespace impl {
class Command;
}

// The wait flag of every GPU object whose maker passes none, read when the object is made.
extern std::atomic<bool> default_wait_until_completed;

// Anything that works on one command queue. The queue belongs to the device cache and is
// never released here.
class Command : public std::enable_shared_from_this<Command> {
public:
    explicit Command(
        const void* command_queue, bool wait_until_completed = default_wait_until_completed);
    virtual ~Command();

    virtual void set_wait_completed(bool wait);
    virtual bool get_wait_completed() const;
    // Largest image of the type on the queue's device; (1, 1, 1) for a type outside 0..2.
    virtual Extent get_max_texture_size(TextureDesc::Type type) const;

    const void* get_command_queue() const { return command_queue_; }

    // An image without contents: 3D when depth >= 2, else 2D when height != 1, else 1D; in the
    // default pixel format of that dimension.
    std::shared_ptr<TextureHolder> make_texture(
        std::size_t width, std::size_t height = 1, std::size_t depth = 1) const;

protected:
    const std::shared_ptr<impl::Command>& backend_command() const { return impl_; }

private:
    const void* command_queue_;
    std::shared_ptr<impl::Command> impl_;
};

} // namespace velgrane
