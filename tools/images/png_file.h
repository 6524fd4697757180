#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace velgrane::images {

// Encodes the 8-bit image (BGR or BGRA, as OpenCV orders channels) as PNG and writes it through
// a temporary file and a rename, so an interrupted build never leaves half a file that a later
// build would take for finished. Throws std::runtime_error on failure.
void write_png(const std::string& path, const cv::Mat& image);

// "<folder>/<stem>_<index>.png" with the index zero-padded to the given number of digits.
std::string numbered_path(const std::string& folder, const std::string& stem, int index, int digits);

} // namespace velgrane::images
