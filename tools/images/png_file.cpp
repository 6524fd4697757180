/*
 * Encodes an image as PNG wholly in memory before it touches the disk, so an image that cannot be
 * encoded leaves an existing file as it was.
 */
#include "tools/images/png_file.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace velgrane::images {

void write_png(const std::string& path, const cv::Mat& image)
{
    if (image.depth() != CV_8U || (image.channels() != 3 && image.channels() != 4))
        throw std::runtime_error(path + ": only 8-bit BGR or BGRA images are written");

    std::vector<unsigned char> bytes;
    // Level 6: on the large gate frames level 9 takes twice as long for 3 % fewer bytes, and
    // levels below 6 give files almost three times as large.
    const std::vector<int> options{cv::IMWRITE_PNG_COMPRESSION, 6};
    if (!cv::imencode(".png", image, bytes, options))
        throw std::runtime_error(path + ": PNG encoding failed");

    const std::string temporary = path + ".part";
    {
        // The inner scope closes the stream before the rename. The explicit flush is needed
        // because the stream's destructor would hide a failed write.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush())
            throw std::runtime_error(temporary + ": cannot be written");
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error)
        throw std::runtime_error(path + ": " + error.message());
}

std::string numbered_path(const std::string& folder, const std::string& stem, int index, int digits)
{
    char number[16];
    // Index 7 with 4 digits gives 0007. An index with more digits than asked for is kept whole, so
    // 12345 stays 12345.
    std::snprintf(number, sizeof number, "%0*d", digits, index);
    return folder + "/" + stem + "_" + number + ".png";
}

} // namespace velgrane::images
