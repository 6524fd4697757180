#include "gpu/program_cache_dir.h"

#include "platform/text/text.h"

#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace velgrane::opencl {

namespace {

std::string private_cache_dir()
{
    std::string base = platform::get_env("XDG_CACHE_HOME");
    if (base.empty()) {
        std::string home = platform::get_env("HOME");
        if (home.empty()) {
            if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
                home = entry->pw_dir;
            }
        }
        base = home + "/.cache";
    }
    return base + "/velgrane/opencl_cache";
}

struct Setting {
    std::mutex mutex;
    std::string folder = private_cache_dir();
};

Setting& setting()
{
    static Setting instance;
    return instance;
}

} // namespace

std::string get_cache_dir()
{
    auto& s = setting();
    std::lock_guard lock(s.mutex);
    return s.folder;
}

void set_cache_dir(std::string folder)
{
    auto& s = setting();
    std::lock_guard lock(s.mutex);
    s.folder = std::move(folder);
}

} // namespace velgrane::opencl
