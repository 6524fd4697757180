#pragma once

#include <iosfwd>
#include <mutex>
#include <string_view>

namespace velgrane::app {

// Standard output and error of the headless run. Observers on several threads write here;
// each line goes out in one write, under one lock for both streams, so lines never mix.
class OutputLines {
public:
    OutputLines(std::ostream& out, std::ostream& err);

    void out(std::string_view line);
    void err(std::string_view line);

private:
    void write(std::ostream& stream, std::string_view line);

    std::mutex mutex_;
    std::ostream& out_;
    std::ostream& err_;
};

} // namespace velgrane::app
