/*
 * Checks how a failed CUDA call becomes an exception whose text gives the place, the code with its
 * name, the kernel and the call. Runtime and driver results go through the same check but take
 * their names from different tables. No test needs a device, since the results are passed in as
 * plain values.
 */
#include "src/platforms/cuda/check.h"

#include <cuda_runtime_api.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace velgrane::cuda {
namespace {

std::string thrown_text(cudaError_t result, const char* call, const std::string& kernel)
{
    // Returning the text lets the caller compare the whole message. A missing exception yields a
    // marker that matches no expected text, so it shows up as an ordinary mismatch.
    try {
        check_cuda(result, call, "src/x.cpp", 42, kernel);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(CudaCheck, SuccessReturnsQuietly)
{
    EXPECT_NO_THROW(check_cuda(cudaSuccess, "cudaMalloc(&p, n)", "src/x.cpp", 1, "kernel_blend"));
    EXPECT_NO_THROW(check_cuda(driver::success, "cuCtxPopCurrent(&context)", "src/x.cpp", 1, ""));
}

TEST(CudaCheck, AFailureNamesPlaceCodeKernelAndCall)
{
    struct Case {
        cudaError_t result;
        const char* call;
        std::string kernel;
        std::string expected;
    };
    const Case cases[] = {
        {cudaErrorLaunchOutOfResources, "cuLaunchKernel(...)", "kernel_blend",
            "CUDA error at src/x.cpp:42 701(cudaErrorLaunchOutOfResources), kernel: kernel_blend; : cuLaunchKernel(...)"},
        // Calls of no kernel leave the kernel field empty.
        {cudaErrorMemoryAllocation, "cudaStreamCreate(&stream)", "",
            "CUDA error at src/x.cpp:42 2(cudaErrorMemoryAllocation), kernel: ; : cudaStreamCreate(&stream)"},
        // A code without a name keeps the runtime's text for it. It lies inside the enumeration's
        // range of values (below 2^14), so the cast itself is defined.
        {static_cast<cudaError_t>(9999), "cudaFree(p)", "",
            "CUDA error at src/x.cpp:42 9999(unrecognized error code), kernel: ; : cudaFree(p)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(thrown_text(c.result, c.call, c.kernel), c.expected);
    }
}

TEST(CudaCheck, DriverResultsAreNamedByTheDriver)
{
    // This builds the text without throwing, so the driver's naming can be examined apart from the
    // exception.
    const std::string text = cuda_error_text(static_cast<driver::Result>(201), "cuCtxPushCurrent(context)",
        "src/x.cpp", 7, "");
    // 201 is a different error in the runtime's table; it never names a driver result.
    EXPECT_EQ(text.find(cudaGetErrorName(static_cast<cudaError_t>(201))), std::string::npos) << text;
    // The name depends on whether the driver library is loaded on this machine, so both outcomes
    // are accepted. rfind with position 0 tests for a prefix only, as the driver supplies the rest
    // of the name.
    if (!driver::loaded()) {
        EXPECT_EQ(text, "CUDA error at src/x.cpp:7 201(CUDA driver not loaded), kernel: ; : cuCtxPushCurrent(context)");
    } else {
        EXPECT_EQ(text.rfind("CUDA error at src/x.cpp:7 201(CUDA_ERROR_", 0), 0u) << text;
    }
    EXPECT_THROW(check_cuda(static_cast<driver::Result>(201), "c", "f", 1, ""), std::runtime_error);
}

TEST(CudaCheck, TheMacroNamesTheCallingFileAndLine)
{
    // The macro call stands two lines below this one. A line added between them would break the
    // expected number.
    const int line = __LINE__ + 2;
    try {
        VLGR_CHECK_CUDA(cudaErrorInvalidValue, "cudaMemcpyAsync(a, b, n, k, s)", "kernel_flip");
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_EQ(text, "CUDA error at " + std::string(__FILE__) + ":" + std::to_string(line)
                + " 1(cudaErrorInvalidValue), kernel: kernel_flip; : cudaMemcpyAsync(a, b, n, k, s)");
    }
}

} // namespace
} // namespace velgrane::cuda
