#pragma once

#include "src/film/lut_xmp_files.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace velgrane::test {

// Records every file the LUT readers open for reading while it exists.
class ReadLog {
public:
    ReadLog()
    {
        lut_xmp::set_read_observer([this](const std::string& path) {
            std::lock_guard lock(mutex_);
            paths_.push_back(path);
        });
    }
    ~ReadLog() { lut_xmp::set_read_observer({}); }
    ReadLog(const ReadLog&) = delete;
    ReadLog& operator=(const ReadLog&) = delete;

    // The paths read since the last take, in order.
    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(paths_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> paths_;
};

inline bool contains(const std::vector<std::string>& paths, const std::string& path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

} // namespace velgrane::test
