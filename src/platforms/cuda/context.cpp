/*
 * Finds the context and device behind a stream and makes that context current for callers. The
 * first Context built for a queue asks the driver and stores a DeviceRef in a process-wide map;
 * later ones copy that record. ContextScope pairs the push with one pop, also when an exception
 * leaves the scope.
 */
#include "src/platforms/cuda/context.h"

#include "src/platforms/cuda/check.h"
#include "src/platforms/cuda/device_properties.h"

#include <map>
#include <mutex>

namespace velgrane::cuda {

namespace {

std::mutex& records_mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<cudaStream_t, DeviceRef>& records()
{
    static std::map<cudaStream_t, DeviceRef> map;
    return map;
}

} // namespace

DeviceRef make_device_ref(const cudaDeviceProp& properties, driver::CUcontext context, int device_id)
{
    DeviceRef ref;
    ref.context = context;
    ref.device_id = device_id;
    // Major version 5 and up count as having native half-float images; 4 does not.
    ref.half = properties.major > 4;
    ref.max_threads_per_block = static_cast<std::uint64_t>(properties.maxThreadsPerBlock);
    ref.max_threads_dim = {properties.maxThreadsDim[0], properties.maxThreadsDim[1], properties.maxThreadsDim[2]};
    // Dimensions an image type lacks are set to 1, so each limit reads as a full width, height and
    // depth.
    ref.max_1d = {properties.maxTexture1D, 1, 1};
    ref.max_2d = {properties.maxTexture2D[0], properties.maxTexture2D[1], 1};
    ref.max_3d = {properties.maxTexture3D[0], properties.maxTexture3D[1], properties.maxTexture3D[2]};
    ref.block_edge = static_cast<std::uint32_t>(properties.maxBlocksPerMultiProcessor);
    return ref;
}

Extent max_texture_size(const DeviceRef& ref, TextureDesc::Type type)
{
    auto extent = [](const std::array<std::int32_t, 3>& size) {
        return Extent{static_cast<std::uint64_t>(size[0]), static_cast<std::uint64_t>(size[1]),
            static_cast<std::uint64_t>(size[2])};
    };
    switch (type) {
    case TextureDesc::type_1d: return extent(ref.max_1d);
    case TextureDesc::type_2d: return extent(ref.max_2d);
    case TextureDesc::type_3d: return extent(ref.max_3d);
    }
    return {1, 1, 1};
}

Context::Context(const void* command_queue)
    : queue_(static_cast<cudaStream_t>(const_cast<void*>(command_queue)))
{
    // Held from the lookup to the insertion, so two threads with the same new queue do not both
    // query the driver. A failed check throws before anything is stored, and the next Context for
    // that queue asks again.
    std::lock_guard lock(records_mutex());
    if (auto found = records().find(queue_); found != records().end()) {
        device_ref_ = found->second;
        return;
    }
    driver::CUcontext context = nullptr;
    VLGR_CHECK_CUDA(driver::cuStreamGetCtx(queue_, &context),
        "cuStreamGetCtx(get_cu_command_queue(), &device_ref_.context)", "");
    // cuCtxGetDevice reports on the current context, so the queue's context has to be pushed
    // first.
    VLGR_CHECK_CUDA(driver::cuCtxPushCurrent(context), "cuCtxPushCurrent(get_command_context())", "");
    driver::CUdevice device = 0;
    const driver::Result got_device = driver::cuCtxGetDevice(&device);
    driver::CUcontext popped = nullptr;
    const driver::Result popped_result = driver::cuCtxPopCurrent(&popped);
    // Both results are checked only after the pop, so a failed device query does not leave the
    // context on the thread's stack.
    VLGR_CHECK_CUDA(got_device, "cuCtxGetDevice(&device_ref_.device_id)", "");
    VLGR_CHECK_CUDA(popped_result, "cuCtxPopCurrent(&(device_ref_.context))", "");
    device_ref_ = make_device_ref(device_properties(device), context, device);
    records().emplace(queue_, device_ref_);
}

void Context::push() const
{
    VLGR_CHECK_CUDA(driver::cuCtxPushCurrent(device_ref_.context), "cuCtxPushCurrent(get_command_context())", "");
}

void Context::pop() const
{
    driver::CUcontext popped = nullptr;
    VLGR_CHECK_CUDA(driver::cuCtxPopCurrent(&popped), "cuCtxPopCurrent(&(device_ref_.context))", "");
}

// If the push throws, the destructor does not run, so nothing is popped that was not pushed. The
// scope stores a reference, so the Context must outlive it.
ContextScope::ContextScope(const Context& context) : context_(context) { context_.push(); }

ContextScope::~ContextScope()
{
    if (pushed_) {
        // The result is ignored here, since throwing while another exception unwinds would end the
        // program.
        driver::CUcontext popped = nullptr;
        driver::cuCtxPopCurrent(&popped);
    }
}

void ContextScope::pop()
{
    // Cleared before the pop: if that throws, the destructor must not pop a second time and take
    // away the caller's context.
    pushed_ = false;
    context_.pop();
}

} // namespace velgrane::cuda
