/*
 * Creates textures through the backend and keeps the device counters in step with their lifetime:
 * Make records the bytes counted, and the destructor gives back the same amount.
 */
#include "gpu/texture_holder.h"

#include "gpu/backend.h"
#include "gpu/device_counters.h"
#include "gpu/log.h"

#include <stdexcept>

namespace velgrane {

TextureHolder::~TextureHolder() { device_counters::count_release(counted_bytes_); }

std::size_t TextureHolder::get_length() const
{
    // Backends refuse descriptors whose length does not fit, so this never falls back.
    return texture_byte_length(desc_).value_or(0);
}

Error TextureHolder::get_contents(std::vector<float>& buffer) const
{
    const std::size_t length = get_length();
    // Rounds up to whole floats, so 5 bytes take 2 floats. The exact byte length is still what
    // gets passed on.
    buffer.resize((length + sizeof(float) - 1) / sizeof(float));
    return get_contents(buffer.data(), length);
}

std::shared_ptr<TextureHolder> TextureHolder::Make(const void* command_queue,
    const TextureDesc& desc, const void* from_memory, bool is_device_buffer)
{
    try {
        auto texture = backend::make_texture_holder(command_queue, desc, from_memory, is_device_buffer);
        texture->counted_bytes_ = device_counters::count_texture(texture->get_length());
        // memory_exception does not derive from std::runtime_error, so without its own handler it
        // would fall to the last one and lose its message. Other exceptions, such as
        // std::bad_alloc, do end there with the general text.
        return texture;
    } catch (const texture::memory_exception& e) {
        log_message(1, "TextureHolder::Make: memory error: %s", e.what());
        throw texture::memory_exception(e.what());
    } catch (const std::runtime_error& e) {
        log_message(1, "TextureHolder::Make: %s", e.what());
        throw texture::memory_exception(e.what());
    } catch (...) {
        log_message(1, "TextureHolder::Make: unknown error");
        throw texture::memory_exception("Texture GPU memory allocation error");
    }
}

} // namespace velgrane
