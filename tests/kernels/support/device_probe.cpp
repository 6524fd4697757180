/*
 * Compiles the embedded kernel library with the caller's probe appended, runs the probe as a
 * single work item and reads its floats back. One status code is carried through the OpenCL calls:
 * after a failure the later steps are skipped, the objects are released, and only then is the
 * error thrown.
 */
#include "tests/kernels/support/device_probe.h"

#include "src/platforms/opencl/context.h"
#include "src/platforms/opencl/program.h"
#include "tests/gpu/support/gpu_test.h"

#include <stdexcept>

namespace velgrane::test {

std::vector<float> probe_record(
    const std::string& probe_source, const void* record, std::size_t size, std::size_t outputs)
{
    std::string source;
    opencl::embedded_source(source);
    source += probe_source;
    const opencl::Context context(gpu_queue());
    cl_program program = opencl::build_program(context, source, "", "");
    cl_int code = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(program, "kernel_probe_record", &code);
    cl_mem out = code == CL_SUCCESS
        ? clCreateBuffer(context.get_context(), CL_MEM_WRITE_ONLY, outputs * sizeof(float), nullptr, &code)
        : nullptr;
    std::vector<float> values(outputs, -1.0f);
    const std::size_t one = 1;
    if (code == CL_SUCCESS) {
        code = clSetKernelArg(kernel, 0, sizeof(out), &out);
    }
    if (code == CL_SUCCESS) {
        // The record is passed by value, so OpenCL rejects a size that differs from the device
        // type's, and a layout of another size ends in the exception.
        code = clSetKernelArg(kernel, 1, size, record);
    }
    if (code == CL_SUCCESS) {
        code = clEnqueueNDRangeKernel(context.get_queue(), kernel, 1, nullptr, &one, &one, 0, nullptr, nullptr);
    }
    if (code == CL_SUCCESS) {
        // The blocking read also waits for the launch on an in-order queue, so the values are
        // complete before the buffer is released.
        code = clEnqueueReadBuffer(context.get_queue(), out, CL_TRUE, 0, outputs * sizeof(float),
            values.data(), 0, nullptr, nullptr);
    }
    if (out) {
        clReleaseMemObject(out);
    }
    if (kernel) {
        clReleaseKernel(kernel);
    }
    clReleaseProgram(program);
    if (code != CL_SUCCESS) {
        throw std::runtime_error("record probe failed with OpenCL error " + std::to_string(code));
    }
    return values;
}

} // namespace velgrane::test
