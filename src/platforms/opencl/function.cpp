/*
 * Turns a kernel name and an optional library path into a runnable OpenCL kernel, binds its
 * arguments and enqueues it. The Function constructor looks for the kernel in the queue's cache,
 * then for its program, and builds through program.cpp when both miss. A launch with a callback
 * clears the bound flags, lets the callback set arguments through the encoder, checks that no
 * index was left out and enqueues. Functions share kernels, and OpenCL keeps arguments inside the
 * kernel object, so construction and launches run under one process-wide recursive mutex.
 */
#include "src/platforms/opencl/function.h"

#include "gpu/core/string_hash.h"
#include "gpu/memory_holder.h"
#include "gpu/texture_holder.h"
#include "src/platforms/opencl/program.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace velgrane::opencl {

namespace {

// Every function of a name on a queue shares one kernel, every source on a queue one program.
// The caches hold a reference to each object and give it back when the ordered shutdown
// empties them. They are never destroyed: at exit the runtime's own teardown may already have
// run, and what they hold stays reachable rather than leaked.
struct FunctionCaches {
    // Holds null for a name whose kernel could not be created, which is why release() tests each
    // entry.
    std::unordered_map<cl_command_queue, std::unordered_map<std::string, cl_kernel>> kernels;
    std::unordered_map<cl_command_queue, std::unordered_map<std::uint64_t, cl_program>> programs;

    void release()
    {
        for (auto& [queue, named] : kernels) {
            for (auto& [name, kernel] : named) {
                if (kernel) {
                    clReleaseKernel(kernel);
                }
            }
        }
        kernels.clear();
        for (auto& [queue, hashed] : programs) {
            for (auto& [hash, program] : hashed) {
                if (program) {
                    clReleaseProgram(program);
                }
            }
        }
        programs.clear();
    }
};

FunctionCaches& caches()
{
    static auto* instance = new FunctionCaches;
    return *instance;
}

std::unordered_map<cl_command_queue, std::unordered_map<std::string, cl_kernel>>& kernel_cache()
{
    return caches().kernels;
}

std::unordered_map<cl_command_queue, std::unordered_map<std::uint64_t, cl_program>>& program_cache()
{
    return caches().programs;
}

// The embedded library is fixed for the life of the process: read and hash it once.
const std::pair<std::string, std::uint64_t>& embedded_library()
{
    static const std::pair<std::string, std::uint64_t> library = [] {
        std::pair<std::string, std::uint64_t> result;
        result.second = embedded_source(result.first);
        return result;
    }();
    return library;
}

// Spreads elements into 32-bit words and leaves the rest 0: three truth values {1, 0, 1} with N =
// 4 give {1, 0, 1, 0}, 16 bytes. count must not exceed N.
template <typename Element, std::size_t N>
std::array<std::uint32_t, N> widened(const Element* elements, std::size_t count)
{
    std::array<std::uint32_t, N> out{};
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint32_t>(elements[i]);
    }
    return out;
}

} // namespace

std::recursive_mutex& function_mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// Functions still alive keep working, as each holds its own reference to its kernel. The mutex
// keeps another thread from emptying the caches in the middle of a launch or a construction.
void release_function_caches()
{
    std::lock_guard lock(function_mutex());
    caches().release();
}

CommandEncoder::CommandEncoder(cl_kernel kernel, const Function& function)
    : kernel_(kernel), function_(function)
{
    // One flag for each argument the kernel declares. For a null kernel or a failed query the list
    // stays empty, and check_bound then has nothing to report.
    cl_uint count = 0;
    if (kernel_ && clGetKernelInfo(kernel_, CL_KERNEL_NUM_ARGS, sizeof(count), &count, nullptr) == CL_SUCCESS) {
        bound_.assign(count, false);
    }
}

std::uint64_t CommandEncoder::get_block_max_size() const
{
    std::size_t size = 0;
    if (!kernel_
        || clGetKernelWorkGroupInfo(kernel_, function_.get_device(), CL_KERNEL_WORK_GROUP_SIZE,
               sizeof(size), &size, nullptr)
            != CL_SUCCESS) {
        throw std::runtime_error(
            "Unable to get the work-group size of kernel: " + function_.get_kernel_name());
    }
    return size;
}

void CommandEncoder::begin_launch() { bound_.assign(bound_.size(), false); }

// OpenCL keeps what an earlier launch set and would accept it without complaint, so the flags have
// to be checked before the enqueue. With three arguments and only 0 and 2 bound, this reports
// index 1.
void CommandEncoder::check_bound() const
{
    for (std::size_t i = 0; i < bound_.size(); ++i) {
        if (!bound_[i]) {
            throw std::runtime_error("Unable to enqueue kernel: " + function_.get_kernel_name()
                + " argument at index: " + std::to_string(i) + " is not set");
        }
    }
}

void CommandEncoder::mark_bound(int index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < bound_.size()) {
        bound_[static_cast<std::size_t>(index)] = true;
    }
}

// The vector, matrix and bool overloads end here. OpenCL copies the bytes during the call, so they
// may pass locals. The length must equal the size of the kernel's argument type, or the call fails
// and its code goes into the message.
void CommandEncoder::set(const void* bytes, std::size_t length, int index)
{
    const std::string& name = function_.get_kernel_name();
    if (!kernel_) {
        throw std::runtime_error("Unable to pass bytes to null kernel " + name);
    }
    if (!bytes) {
        throw std::runtime_error("Unable to pass to kernel " + name
            + " the memory object at index: " + std::to_string(index));
    }
    const cl_int code = clSetKernelArg(kernel_, static_cast<cl_uint>(index), length, bytes);
    if (code != CL_SUCCESS) {
        throw std::runtime_error("Unable to pass to kernel " + name + " bytes at index: "
            + std::to_string(index) + ", error code: " + std::to_string(code));
    }
    mark_bound(index);
}

// Device vectors of three components occupy four; the fourth is 0. Truth values arrive as uint.
void CommandEncoder::set(const math::bool4& value, int index)
{
    auto v = widened<unsigned char, 4>(value.memptr(), 4);
    set(v.data(), sizeof(v), index);
}
void CommandEncoder::set(const math::bool3& value, int index)
{
    auto v = widened<unsigned char, 4>(value.memptr(), 3);
    set(v.data(), sizeof(v), index);
}
void CommandEncoder::set(const math::bool2& value, int index)
{
    auto v = widened<unsigned char, 2>(value.memptr(), 2);
    set(v.data(), sizeof(v), index);
}
void CommandEncoder::set(const math::int4& value, int index) { set(value.memptr(), 16, index); }
void CommandEncoder::set(const math::int3& value, int index)
{
    // Without the fourth word the length would be 12, while an int3 argument takes 16 bytes, and
    // clSetKernelArg would refuse it.
    std::int32_t v[4] = {value[0], value[1], value[2], 0};
    set(v, sizeof(v), index);
}
void CommandEncoder::set(const math::int2& value, int index) { set(value.memptr(), 8, index); }
void CommandEncoder::set(const math::uint4& value, int index) { set(value.memptr(), 16, index); }
void CommandEncoder::set(const math::uint3& value, int index)
{
    std::uint32_t v[4] = {value[0], value[1], value[2], 0};
    set(v, sizeof(v), index);
}
void CommandEncoder::set(const math::uint2& value, int index) { set(value.memptr(), 8, index); }
void CommandEncoder::set(const math::float4x4& value, int index) { set(value.memptr(), 64, index); }
void CommandEncoder::set(const math::float3x3& value, int index) { set(value.memptr(), 36, index); }
void CommandEncoder::set(const math::float2x2& value, int index) { set(value.memptr(), 16, index); }
void CommandEncoder::set(const math::float4& value, int index)
{
    float v[4] = {value.x, value.y, value.z, value.w};
    set(v, sizeof(v), index);
}
void CommandEncoder::set(const math::float3& value, int index)
{
    float v[4] = {value.x, value.y, value.z, 0.0f};
    set(v, sizeof(v), index);
}
void CommandEncoder::set(const math::float2& value, int index)
{
    float v[2] = {value.x, value.y};
    set(v, sizeof(v), index);
}
void CommandEncoder::set(bool value, int index)
{
    // A kernel argument cannot be of type bool, so the flag goes over as a 32-bit 1 or 0.
    const std::int32_t v = value ? 1 : 0;
    set(&v, sizeof(v), index);
}

// Memory is bound by handle: OpenCL takes the address and size of the cl_mem variable, not of the
// data behind it. The text in what is used only for the error message.
void CommandEncoder::set_handle(cl_mem handle, int index, const char* what)
{
    const std::string& name = function_.get_kernel_name();
    if (!handle) {
        throw std::runtime_error("Unable to pass to kernel " + name
            + " the memory object at index: " + std::to_string(index));
    }
    if (clSetKernelArg(kernel_, static_cast<cl_uint>(index), sizeof(cl_mem), &handle) != CL_SUCCESS) {
        throw std::runtime_error(
            "Unable to pass to kernel " + name + " " + what + " at index: " + std::to_string(index));
    }
    mark_bound(index);
}

void CommandEncoder::set(const std::shared_ptr<MemoryHolder>& memory, int index)
{
    if (!kernel_) {
        throw std::runtime_error("Unable to pass memory to null kernel " + function_.get_kernel_name());
    }
    set_handle(memory ? static_cast<cl_mem>(memory->get_memory()) : nullptr, index, "the memory object");
}

void CommandEncoder::set(const std::shared_ptr<TextureHolder>& texture, int index)
{
    if (!kernel_) {
        throw std::runtime_error("Unable to pass texture to null kernel " + function_.get_kernel_name());
    }
    set_handle(texture ? static_cast<cl_mem>(texture->get_memory()) : nullptr, index, "the texture buffer");
}

Function::Function(
    const std::shared_ptr<Command>& command, std::string kernel_name, std::string library_path)
    : command_(command), kernel_name_(std::move(kernel_name)), library_path_(std::move(library_path))
{
    // Held to the end of the constructor, so that two threads cannot build the same program twice
    // or change the maps at once. The build functions take their own mutex inside this one, and
    // that order must stay.
    std::lock_guard lock(function_mutex());
    const cl_command_queue queue = command_->get_queue();
    auto& kernels = kernel_cache()[queue];
    if (auto found = kernels.find(kernel_name_); found != kernels.end()) {
        // Queue and name alone decide a hit; library_path_ is not looked at. A null entry left by
        // an earlier failure is accepted here, and the encoder throws once an argument is bound.
        kernel_ = found->second;
        retain_kernel();
        encoder_ = std::make_shared<CommandEncoder>(kernel_, *this);
        return;
    }

    std::string named_source;
    std::uint64_t source_hash = 0;
    if (library_path_.empty()) {
        if (embedded_library().first.empty()) {
            throw std::runtime_error(
                "Could not find embedded opencl source code for '" + kernel_name_ + "'");
        }
        source_hash = embedded_library().second;
    } else {
        // The path stands in for the text, so a program already in the cache needs no symbol
        // lookup.
        source_hash = hash::fnv1a(library_path_);
    }

    auto& programs = program_cache()[queue];
    cl_program program = nullptr;
    if (auto found = programs.find(source_hash); found != programs.end() && found->second) {
        program = found->second;
    } else {
        if (!library_path_.empty()) {
            named_source = find_embedded_source(library_path_);
        }
        const std::string& source = library_path_.empty() ? embedded_library().first : named_source;
        // With no binary on disk the source is compiled once to store one, and build_program then
        // loads it, so a first run ends the same way as later ones. If nothing could be stored,
        // build_program compiles the source itself.
        if (!has_cached_binary(*command_, source)) {
            build_and_cache_binary(*command_, source);
        }
        program = build_program(*command_, source, library_path_, kernel_name_);
        // Stored only after success: a failed build throws above, and the next function of this
        // source tries again.
        programs[source_hash] = program;
    }

    cl_int code = CL_SUCCESS;
    kernel_ = clCreateKernel(program, kernel_name_.c_str(), &code);
    // Kept even when null: a later function of the name reports the failure at first use.
    kernels[kernel_name_] = kernel_;
    if (code != CL_SUCCESS) {
        throw std::runtime_error("Unable to create kernel for: " + kernel_name_);
    }
    // Taken only after the check above, because the destructor does not run when the constructor
    // throws and the reference would be lost.
    retain_kernel();
    encoder_ = std::make_shared<CommandEncoder>(kernel_, *this);
}

// A function keeps its kernel alive of its own, so emptying the caches never pulls it away.
void Function::retain_kernel()
{
    if (kernel_) {
        clRetainKernel(kernel_);
    }
}

Function::~Function()
{
    // The encoder uses the kernel handle without a reference of its own and refers back to this
    // object, so it goes first.
    encoder_.reset();
    if (kernel_) {
        clReleaseKernel(kernel_);
    }
}

cl_device_id Function::get_device() const { return command_->get_device(); }

std::uint64_t Function::get_block_max_size() const { return encoder_->get_block_max_size(); }

CommandEncoder::ComputeSize Function::get_compute_size(
    std::uint64_t width, std::uint64_t height, std::uint64_t depth) const
{
    return encoder_->get_compute_size(width, height, depth);
}

CommandEncoder::ComputeSize Function::get_compute_size(
    const CommandEncoder::Size& extent, const CommandEncoder::Size& block) const
{
    return compute_size_in_blocks(extent, block, false);
}

void Function::execute(const ExtentCallback& callback)
{
    // Held from binding to enqueue, so no other launch of the shared kernel rebinds it between.
    std::lock_guard lock(function_mutex());
    encoder_->begin_launch();
    // The extent is known only once the callback has run, so the grid and block are worked out
    // after the arguments are bound.
    const CommandEncoder::Size extent = callback(*encoder_);
    enqueue(encoder_->get_compute_size(extent));
}

void Function::execute(const CommandEncoder::ComputeSize& size, const ArgumentCallback& callback)
{
    std::lock_guard lock(function_mutex());
    // Without a callback the flags stay as they were, so check_bound goes by what this encoder
    // bound before.
    if (callback) {
        encoder_->begin_launch();
        callback(*encoder_);
    }
    enqueue(size);
}

void Function::enqueue(const CommandEncoder::ComputeSize& size)
{
    encoder_->check_bound();
    // Trailing sizes of 1 are dropped, but only where grid and block agree: grid 64x1x1 with block
    // 8x1x1 runs as 1D, 64x32x1 with 8x8x1 as 2D. A height of 1 under a depth above 1 still runs
    // as 3D.
    cl_uint dimensions = 3;
    if (size.grid.depth == 1 && size.block.depth == 1) {
        dimensions = size.grid.height == 1 && size.block.height == 1 ? 1 : 2;
    }
    // OpenCL reads the global size as work-items, not groups: a grid width of 64 with a block
    // width of 8 makes 8 groups.
    const std::size_t global[3] = {size.grid.width, size.grid.height, size.grid.depth};
    const std::size_t local[3] = {size.block.width, size.block.height, size.block.depth};
    const bool wait = command_->get_wait_completed();
    // An event is requested only for a launch that waits; otherwise none is created that would
    // need a release.
    cl_event event = nullptr;
    const cl_int code = clEnqueueNDRangeKernel(command_->get_queue(), kernel_, dimensions, nullptr,
        global, local, 0, nullptr, wait ? &event : nullptr);
    if (code != CL_SUCCESS) {
        throw std::runtime_error("Unable to enqueue kernel: " + kernel_name_
            + " error code: " + std::to_string(code));
    }
    if (wait) {
        // The event is released before the result is checked, so the throw below cannot leak it.
        const cl_int waited = clWaitForEvents(1, &event);
        clReleaseEvent(event);
        if (waited != CL_SUCCESS) {
            throw std::runtime_error("Unable to waiting execution of kernel: " + kernel_name_
                + " error code: " + std::to_string(waited));
        }
    }
}

} // namespace velgrane::opencl
