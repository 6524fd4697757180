/*
 * Turns CUDA result codes into exceptions that carry the failing call, its place in the source and
 * the kernel. Runtime and driver results have separate overloads because each gets its name from
 * its own library, and both end in compose(). The text is built only for a failure.
 */
#include "src/platforms/cuda/check.h"

#include <cuda_runtime_api.h>

#include <stdexcept>

namespace velgrane::cuda {

namespace {

// file and call are appended unchecked and must not be null, while a null name leaves the
// parentheses empty.
std::string compose(int code, const char* name, const char* call, const char* file, int line,
    const std::string& kernel)
{
    std::string text = "CUDA error at ";
    text += file;
    text += ':';
    text += std::to_string(line);
    text += ' ';
    text += std::to_string(code);
    text += '(';
    text += name ? name : "";
    text += "), kernel: ";
    text += kernel;
    text += "; : ";
    text += call;
    return text;
}

} // namespace

std::string cuda_error_text(cudaError_t result, const char* call, const char* file, int line,
    const std::string& kernel)
{
    return compose(static_cast<int>(result), cudaGetErrorName(result), call, file, line, kernel);
}

std::string cuda_error_text(driver::Result result, const char* call, const char* file, int line,
    const std::string& kernel)
{
    const char* name = driver::error_name(result);
    // Without a name from the driver API, loaded() tells an unknown code apart from a driver that
    // is not there.
    if (!name) {
        name = driver::loaded() ? "unrecognized error code" : "CUDA driver not loaded";
    }
    return compose(static_cast<int>(result), name, call, file, line, kernel);
}

void check_cuda(cudaError_t result, const char* call, const char* file, int line, const std::string& kernel)
{
    if (result != cudaSuccess) {
        throw std::runtime_error(cuda_error_text(result, call, file, line, kernel));
    }
}

void check_cuda(driver::Result result, const char* call, const char* file, int line,
    const std::string& kernel)
{
    if (result != driver::success) {
        throw std::runtime_error(cuda_error_text(result, call, file, line, kernel));
    }
}

} // namespace velgrane::cuda
