#pragma once

#include <fstream>
#include <string>

namespace velgrane::platform {

// UTF-8 <-> wide text (UTF-32 on Linux). Text that cannot be converted gives the empty text.
std::wstring utf8_to_wide(const std::string& text);
std::wstring utf8_to_wide(const char* text);
std::string wide_to_utf8(const std::wstring& text);

// The value of an environment variable; unset and empty both give the empty text.
std::string get_env(const std::string& name);

} // namespace velgrane::platform

namespace utf8 {

// File streams opened by UTF-8 paths. Linux paths are bytes, so the path is passed as it is.
class ofstream : public std::ofstream {
public:
    ofstream() = default;
    explicit ofstream(const std::string& path, std::ios_base::openmode mode = std::ios_base::out)
        : std::ofstream(path, mode)
    {
    }
};

class ifstream : public std::ifstream {
public:
    ifstream() = default;
    explicit ifstream(const std::string& path, std::ios_base::openmode mode = std::ios_base::in)
        : std::ifstream(path, mode)
    {
    }
};

} // namespace utf8
