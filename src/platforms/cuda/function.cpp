/*
 * Finds a kernel for a command queue and launches it with encoded arguments. The constructor looks
 * in the kernel cache, then in the module cache, loads the module if it must, and keeps the
 * function handle with its parameter sizes. Both execute() overloads open a context scope, make a
 * fresh encoder, run the callback on it and pass it to launch(), which checks the arguments
 * against those sizes before starting the kernel. The caches are process-wide and share one mutex;
 * modules and functions belong to a CUDA context, so entries are kept per queue.
 */
#include "src/platforms/cuda/function.h"

#include "gpu/core/string_hash.h"
#include "gpu/kernels/cuda/launch_bounds.h"
#include "src/platforms/cuda/check.h"
#include "src/platforms/cuda/embedded_library.h"

#include <cuda_runtime_api.h>

#include <climits>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace velgrane::cuda {

namespace {

// What a cache hit restores without asking the driver again. An empty optional means the sizes are
// unknown, which differs from an empty list, the result for a kernel without parameters.
struct KernelEntry {
    driver::CUfunction function = nullptr;
    std::optional<std::vector<std::size_t>> parameters;
};

// Guards both caches; held through every construction, module loads included.
std::mutex& library_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// Queue first, then kernel name. Use it only with library_mutex() held.
std::unordered_map<cudaStream_t, std::unordered_map<std::string, KernelEntry>>& kernel_cache()
{
    static std::unordered_map<cudaStream_t, std::unordered_map<std::string, KernelEntry>> cache;
    return cache;
}

// Queue first, then library hash, so kernels of one library share a module on a queue: a second
// kernel name costs a function lookup but no second load.
std::unordered_map<cudaStream_t, std::unordered_map<std::uint64_t, driver::CUmodule>>& module_cache()
{
    static std::unordered_map<cudaStream_t, std::unordered_map<std::uint64_t, driver::CUmodule>> cache;
    return cache;
}

// The library is fixed for the life of the process: copied and hashed once.
const std::pair<std::string, std::uint64_t>& library()
{
    static const std::pair<std::string, std::uint64_t> bytes_and_hash = [] {
        std::pair<std::string, std::uint64_t> result;
        result.second = embedded_library(result.first);
        return result;
    }();
    return bytes_and_hash;
}

// Sizes of the kernel's parameters in order, or nothing when the driver cannot tell.
std::optional<std::vector<std::size_t>> parameter_sizes(driver::CUfunction function)
{
    std::vector<std::size_t> sizes;
    // The loop has no count to go by, so it asks for index 0, 1, 2 and on until an error marks the
    // end. Parameters of 8 and 4 bytes succeed at 0 and 1, fail at 2, and give {8, 4}.
    for (std::size_t i = 0;; ++i) {
        std::size_t offset = 0;
        std::size_t size = 0;
        const driver::Result result = driver::cuFuncGetParamInfo(function, i, &offset, &size);
        // Tested before the general error, or a driver lacking the call would look like a kernel
        // without parameters.
        if (result == driver::symbol_not_found) {
            return std::nullopt;
        }
        if (result != driver::success) {
            return sizes;
        }
        sizes.push_back(size);
    }
}

// The driver takes unsigned int dimensions; a bare cast would wrap 4294967296 to 0, so such values
// throw.
unsigned int launch_dimension(std::uint64_t value, const std::string& kernel_name)
{
    if (value > UINT_MAX) {
        throw std::runtime_error("Unable to launch kernel: " + kernel_name + " launch dimension "
            + std::to_string(value) + " is too large");
    }
    return static_cast<unsigned int>(value);
}

// Destroys its event on scope exit, so a check that throws in launch() leaks none. The handle
// stays null when no wait is asked for, and copying is barred because two owners would destroy one
// event twice.
struct Event {
    cudaEvent_t event = nullptr;
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event()
    {
        if (event) {
            cudaEventDestroy(event);
        }
    }
};

} // namespace

std::uint64_t embedded_library(std::string& bytes)
{
    // A negative length would become a huge std::size_t, so it counts as 0. The constructor
    // reports the resulting empty string as a library it cannot find.
    bytes.assign(reinterpret_cast<const char*>(velgrane_cuda_library_data),
        static_cast<std::size_t>(velgrane_cuda_library_length > 0 ? velgrane_cuda_library_length : 0));
    return hash::fnv1a(bytes);
}

Function::Function(std::shared_ptr<Command> command, std::string kernel_name, std::string library_path)
    : command_(std::move(command)), kernel_name_(std::move(kernel_name)), library_path_(std::move(library_path))
{
    ContextScope scope(*command_);
    block_max_ = command_->get_max_threads_per_block();
    // A second thread asking for the same kernel waits here and then finds the first one's entry,
    // so the module is not loaded twice.
    std::lock_guard lock(library_mutex());

    const cudaStream_t queue = command_->get_cu_command_queue();
    // The reference stays valid until the store at the end, since unordered_map does not move its
    // elements when it grows.
    auto& kernels = kernel_cache()[queue];
    if (auto found = kernels.find(kernel_name_); found != kernels.end()) {
        kernel_ = found->second.function;
        parameters_ = found->second.parameters;
        scope.pop();
        return;
    }

    std::uint64_t library_hash = 0;
    if (library_path_.empty()) {
        if (library().first.empty()) {
            throw std::runtime_error("Could not find path to CUDA module for '" + kernel_name_ + "'");
        }
        library_hash = library().second;
    } else {
        // For a module file the path is hashed, not the content, so a path already loaded for this
        // queue is not read again.
        library_hash = hash::fnv1a(library_path_);
    }

    auto& modules = module_cache()[queue];
    driver::CUmodule module = nullptr;
    if (auto found = modules.find(library_hash); found != modules.end() && found->second) {
        module = found->second;
    } else {
        try {
            if (library_path_.empty()) {
                VLGR_CHECK_CUDA(driver::cuModuleLoadData(&module, library().first.data()),
                    "cuModuleLoadData(&module, library_source.data())", "");
            } else {
                VLGR_CHECK_CUDA(driver::cuModuleLoad(&module, library_path_.c_str()),
                    "cuModuleLoad(&module, p_path.c_str())", "");
            }
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(std::string(e.what()) + " module: " + library_path_);
        }
        // Stored only after a successful load; a failed one leaves no entry and the next
        // construction tries again.
        modules[library_hash] = module;
    }

    try {
        VLGR_CHECK_CUDA(driver::cuModuleGetFunction(&kernel_, module, kernel_name_.c_str()),
            "cuModuleGetFunction(&kernel_, module, kernel_name_.c_str())", "");
    } catch (const std::runtime_error& e) {
        kernel_ = nullptr;
        throw std::runtime_error(std::string(e.what()) + " kernel: " + kernel_name_);
    }
    parameters_ = parameter_sizes(kernel_);
    kernels[kernel_name_] = KernelEntry{kernel_, parameters_};
    scope.pop();
}

// A new encoder for each use keeps the arguments of one launch out of the next.
CommandEncoder Function::make_encoder() const
{
    return CommandEncoder(kernel_, {command_->get_max_threads_per_block(), command_->device_ref().block_edge});
}

CommandEncoder::ComputeSize Function::get_compute_size(
    std::uint64_t width, std::uint64_t height, std::uint64_t depth) const
{
    return make_encoder().get_compute_size(width, height, depth);
}

CommandEncoder::ComputeSize Function::get_compute_size(
    const CommandEncoder::Size& extent, const CommandEncoder::Size& block) const
{
    const CommandEncoder::ComputeSize size = compute_size_in_blocks(extent, block, true);
    // The bound applies to the threads of the whole block, whatever its shape: 16x16x1 counts as
    // 256.
    if (block.width * block.height * block.depth > VLGR_CUDA_MAX_BLOCK_THREADS) {
        throw std::runtime_error("A launch block of " + std::to_string(block.width) + "x"
            + std::to_string(block.height) + " threads is above the kernels' bound of "
            + std::to_string(VLGR_CUDA_MAX_BLOCK_THREADS));
    }
    return size;
}

void Function::execute(const ExtentCallback& callback)
{
    ContextScope scope(*command_);
    CommandEncoder encoder = make_encoder();
    // The callback returns the extent, so it has to run before the grid and block can be derived.
    const CommandEncoder::ComputeSize size = encoder.get_compute_size(callback(encoder));
    launch(size, encoder);
    scope.pop();
}

void Function::execute(const CommandEncoder::ComputeSize& size, const ArgumentCallback& callback)
{
    ContextScope scope(*command_);
    CommandEncoder encoder = make_encoder();
    // The caller has already fixed the grid and block here, so the callback is optional; without
    // one, launch() still checks the empty argument list.
    if (callback) {
        callback(encoder);
    }
    launch(size, encoder);
    scope.pop();
}

void Function::launch(const CommandEncoder::ComputeSize& size, CommandEncoder& encoder)
{
    // Done before any event or launch, because the driver receives bare pointers without sizes and
    // could not tell a short argument from a full one.
    check_arguments(encoder.arguments(), encoder.argument_sizes(), parameters_, kernel_name_);
    const unsigned int grid[3] = {launch_dimension(size.grid.width, kernel_name_),
        launch_dimension(size.grid.height, kernel_name_), launch_dimension(size.grid.depth, kernel_name_)};
    const unsigned int block[3] = {launch_dimension(size.block.width, kernel_name_),
        launch_dimension(size.block.height, kernel_name_), launch_dimension(size.block.depth, kernel_name_)};

    const bool wait = command_->get_wait_completed();
    Event start;
    Event stop;
    if (wait) {
        VLGR_CHECK_CUDA(cudaEventCreate(&start.event), "cudaEventCreate(&start)", kernel_name_);
        VLGR_CHECK_CUDA(cudaEventCreate(&stop.event), "cudaEventCreate(&stop)", kernel_name_);
        VLGR_CHECK_CUDA(cudaEventRecord(start.event, nullptr), "cudaEventRecord(start, nullptr)", kernel_name_);
    }
    // The grid counts blocks, not threads: a grid of 4 with a block of 8 runs 32 threads along
    // that axis. The 0 requests no dynamic shared memory. The call only queues the kernel, so
    // without the wait flag it may still be running when launch() returns.
    VLGR_CHECK_CUDA(driver::cuLaunchKernel(kernel_, grid[0], grid[1], grid[2], block[0], block[1], block[2], 0,
                        command_->get_cu_command_queue(), encoder.arguments().data(), nullptr),
        "cuLaunchKernel( kernel_, compute_size.grid.width, compute_size.grid.height, compute_size.grid.depth, "
        "compute_size.block.width, compute_size.block.height, compute_size.block.depth, 0, "
        "command_->get_cu_command_queue(), encoder->args_.data(), nullptr)",
        kernel_name_);
    if (wait) {
        // The queues are blocking streams, so an event of the default stream completes only
        // after the launched kernel and all earlier work of the device's queues.
        VLGR_CHECK_CUDA(cudaEventRecord(stop.event, nullptr), "cudaEventRecord(stop, nullptr)", kernel_name_);
        VLGR_CHECK_CUDA(cudaEventSynchronize(stop.event), "cudaEventSynchronize(stop)", kernel_name_);
    }
}

} // namespace velgrane::cuda
