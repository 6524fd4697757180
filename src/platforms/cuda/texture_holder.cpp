/*
 * Creates an image for a command queue, copies pixels in from host or device memory and copies
 * them out again. The constructor checks the descriptor, chooses the texture type from the
 * storage, allocates it and queues the first copy; a CUDA failure there is logged and rethrown as
 * a memory exception with a report of the device's memory. get_contents() and copy_to_device()
 * check their arguments and share copy_out(), which returns failures as an Error. The copies go
 * through the holder's queue and so keep their order with other work on it.
 */
#include "src/platforms/cuda/texture_holder.h"

#include "gpu/kernels/cuda/texture1d.h"
#include "gpu/kernels/cuda/texture2d.h"
#include "gpu/kernels/cuda/texture3d.h"
#include "gpu/log.h"
#include "src/platforms/cuda/check.h"
#include "src/platforms/cuda/device_properties.h"

#include <stdexcept>
#include <string>

namespace velgrane::cuda {

namespace {

// The default case stands for two dimensions: check_desc() has refused 0 before this runs.
template <typename T>
std::unique_ptr<nvcc::texture> make_storage(const TextureStorage& s, const TextureDesc& d)
{
    switch (s.dimensions) {
    case 1: return std::make_unique<nvcc::texture1d<T>>(d.width, true);
    case 3: return std::make_unique<nvcc::texture3d<T, 0>>(d.width, d.height, d.depth, true);
    default: return std::make_unique<nvcc::texture2d<T, 0>>(d.width, d.height, true);
    }
}

std::unique_ptr<nvcc::texture> make_storage(const TextureStorage& s, const TextureDesc& d)
{
    // Settled before the storage switch, because these textures take 1 as their second template
    // argument, while the switch leads to 2D and 3D textures with 0.
    if (s.half_variant) {
        if (s.dimensions == 3) {
            return std::make_unique<nvcc::texture3d<float4, 1>>(d.width, d.height, d.depth, true);
        }
        return std::make_unique<nvcc::texture2d<float4, 1>>(d.width, d.height, true);
    }
    switch (s.storage) {
    case VLGR_STORAGE_UCHAR: return make_storage<uchar4>(s, d);
    case VLGR_STORAGE_USHORT: return make_storage<ushort4>(s, d);
    case VLGR_STORAGE_UINT: return make_storage<uint4>(s, d);
    default: return make_storage<float4>(s, d);
    }
}

// Host pixels are always four channels: a descriptor counting fewer would make every copy
// run past the caller's memory, and a length that overflows would defeat the read-back check.
// An unknown pixel format has no storage; an image without one would only fail later.
void check_desc(const TextureDesc& desc, const TextureStorage& storage)
{
    if (storage.dimensions == 0) {
        throw std::runtime_error("Unable to create texture: unknown pixel format "
            + std::to_string(static_cast<std::uint32_t>(desc.pixel_format)));
    }
    if (desc.channels != 4) {
        throw std::runtime_error(
            "Unable to create texture: images have 4 channels, not " + std::to_string(desc.channels));
    }
    // Each product is checked as it grows: 16-byte elements at 4096x4096x1 come to 268435456 bytes
    // and pass, while a product beyond std::size_t stops at the factor that overflows.
    std::size_t length = storage.element_size;
    for (std::uint64_t factor : {desc.width, desc.height, desc.depth}) {
        if (__builtin_mul_overflow(length, factor, &length)) {
            throw std::runtime_error("Unable to create texture: " + std::to_string(desc.width) + "x"
                + std::to_string(desc.height) + "x" + std::to_string(desc.depth) + " is too large");
        }
    }
}

} // namespace

TextureHolder::TextureHolder(const void* command_queue, const TextureDesc& desc,
    const void* from_memory, bool is_device_buffer)
    : velgrane::TextureHolder(desc), Context(command_queue),
      storage_(texture_storage(desc.pixel_format, is_half(), desc.type))
{
    // Stays outside the try, so a bad descriptor surfaces as a plain std::runtime_error and not as
    // a memory report. It also has to precede make_storage(), which relies on a known dimension
    // count.
    check_desc(desc, storage_);
    ContextScope scope(*this);
    try {
        mem_ = make_storage(storage_, desc);
        // A null source leaves the new array unfilled.
        if (from_memory && desc.type <= TextureDesc::type_3d) {
            copy_in(from_memory, is_device_buffer ? cudaMemcpyDeviceToDevice : cudaMemcpyHostToDevice);
        }
    } catch (const std::runtime_error& e) {
        log_message(1, "CUDA make_texture error: %s", e.what());
        // The texture is released before the memory is measured, so the free bytes in the report
        // do not count it as used.
        mem_.reset();
        std::size_t free_bytes = 0;
        std::size_t total_bytes = 0;
        cudaMemGetInfo(&free_bytes, &total_bytes);
        const std::string report =
            memory_report(e.what(), device_properties(device_ref_.device_id).name, total_bytes, free_bytes);
        log_message(1, "CUDA make_texture error desc: %s", report.c_str());
        throw texture::memory_exception(report);
    }
    scope.pop();
}

TextureHolder::~TextureHolder()
{
    if (!mem_) {
        return;
    }
    // The CUDA objects belong to the queue's context; destruction reports nothing.
    try {
        ContextScope scope(*this);
        // Reset here because the member's own destruction would come after the scope has ended.
        mem_.reset();
    } catch (const std::exception&) {
        mem_.reset();
    }
}

std::size_t TextureHolder::get_length() const { return storage_byte_length(get_desc(), storage_); }

// Opens no scope of its own: the constructor calls it inside one, and its catch turns a failed
// check into the report.
void TextureHolder::copy_in(const void* from, cudaMemcpyKind kind) const
{
    // Bytes of one row without padding: 640 texels of 16 bytes give 10240. The 2D copy uses it
    // both as the pitch of the source and as the width to copy.
    const std::size_t row = mem_->get_width() * storage_.element_size;
    if (storage_.dimensions == 3) {
        cudaMemcpy3DParms copy{};
        copy.srcPtr = cudaPitchedPtr{const_cast<void*>(from), row, mem_->get_width(), mem_->get_height()};
        copy.dstArray = mem_->get_contents();
        // When an array takes part in a 3D copy, CUDA counts the extent's width in elements, not
        // bytes; passing row here would ask for too much.
        copy.extent = cudaExtent{mem_->get_width(), mem_->get_height(), mem_->get_depth()};
        copy.kind = kind;
        VLGR_CHECK_CUDA(cudaMemcpy3DAsync(&copy, queue_), "cudaMemcpy3DAsync(&copy, Context::get_cu_command_queue())", "");
        return;
    }
    VLGR_CHECK_CUDA(cudaMemcpy2DToArrayAsync(mem_->get_contents(), 0, 0, from, row, row, mem_->get_height(), kind, queue_),
        "cudaMemcpy2DToArrayAsync(mem_->get_contents(), 0, 0, from_memory, mem_->get_width() * pitch, "
        "mem_->get_width() * dpitch, mem_->get_height(), is_device_buffer ? cudaMemcpyDeviceToDevice : "
        "cudaMemcpyHostToDevice, Context::get_cu_command_queue())",
        "");
}

// Unlike copy_in() it opens its own scope, since its callers hold none, and turns a failed check
// into Error 400. The memory at the target must hold the whole image with tightly packed rows.
Error TextureHolder::copy_out(void* to, cudaMemcpyKind kind) const
{
    const std::size_t row = mem_->get_width() * storage_.element_size;
    try {
        ContextScope scope(*this);
        if (storage_.dimensions == 3) {
            cudaMemcpy3DParms copy{};
            // The parameter struct has no const array field; the copy only reads from it.
            copy.srcArray = const_cast<cudaArray_t>(mem_->get_contents());
            copy.dstPtr = cudaPitchedPtr{to, row, mem_->get_width(), mem_->get_height()};
            copy.extent = cudaExtent{mem_->get_width(), mem_->get_height(), mem_->get_depth()};
            copy.kind = kind;
            VLGR_CHECK_CUDA(cudaMemcpy3DAsync(&copy, queue_), "cudaMemcpy3DAsync(&copy, Context::get_cu_command_queue())", "");
        } else if (kind == cudaMemcpyDeviceToHost) {
            VLGR_CHECK_CUDA(cudaMemcpy2DFromArrayAsync(to, row, mem_->get_contents(), 0, 0, row, mem_->get_height(), kind, queue_),
                "cudaMemcpy2DFromArrayAsync (buffer, mem_->get_width() * hpitch, mem_->get_contents(), 0, 0, "
                "mem_->get_width() * dpitch, mem_->get_height(), cudaMemcpyDeviceToHost, "
                "Context::get_cu_command_queue())",
                "");
        } else {
            // The same call as in the host case; only the text reported on failure differs.
            VLGR_CHECK_CUDA(cudaMemcpy2DFromArrayAsync(to, row, mem_->get_contents(), 0, 0, row, mem_->get_height(), kind, queue_),
                "cudaMemcpy2DFromArrayAsync(buffer, mem_->get_width() * hpitch, mem_->get_contents(), 0, 0, "
                "mem_->get_width() * dpitch, mem_->get_height(), cudaMemcpyDeviceToDevice, "
                "Context::get_cu_command_queue())",
                "");
        }
        scope.pop();
    } catch (const std::runtime_error& e) {
        return Error(400, e.what());
    }
    return Error();
}

Error TextureHolder::get_contents(void* buffer, std::size_t length) const
{
    // copy_out() is not told the length and writes the whole image, so a shorter buffer must be
    // refused here. A longer one is accepted and its tail left as it was.
    if (length < get_length()) {
        return Error(603, "Texture length greater then buffer length");
    }
    return copy_out(buffer, cudaMemcpyDeviceToHost);
}

// No length comes with the buffer, so the caller must provide device memory for the whole image;
// only null is caught. The copy may still be pending on return, so the buffer has to outlive it.
Error TextureHolder::copy_to_device(void* buffer) const
{
    if (!buffer) {
        return Error(603, "Target buffer undefined");
    }
    return copy_out(buffer, cudaMemcpyDeviceToDevice);
}

} // namespace velgrane::cuda
