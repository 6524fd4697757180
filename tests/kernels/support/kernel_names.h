#pragma once

// The kernel names the host code spells out, found the same way for both backends' library
// checks, and the names the film kernels may use beyond their own stem.

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace velgrane::test {

// The string literals "kernel_..." (and the two channel kernels) of the host sources under
// root: C++ files outside the tests, the device sources and build trees.
std::set<std::string> host_kernel_names(const std::filesystem::path& root);

// The literals "kernel_..." of one file.
std::set<std::string> kernel_names_in(const std::filesystem::path& file);

// The kernels declared in the device files of a folder (`__kernel void name(`).
std::set<std::string> declared_kernels(const std::filesystem::path& folder);

// Device kernel names fixed for an effect that do not begin with kernel_<effect>, by effect
// stem. A film kernel's file may use only names of its stem, these, and the generic kernels.
const std::map<std::string, std::set<std::string>>& fixed_film_kernel_names();

} // namespace velgrane::test
