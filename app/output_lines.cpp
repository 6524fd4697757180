/*
 * Sends both kinds of line through one write function, differing only in the stream.
 */
#include "app/output_lines.h"

#include <ostream>
#include <string>

namespace velgrane::app {

OutputLines::OutputLines(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

void OutputLines::out(std::string_view line)
{
    write(out_, line);
}

void OutputLines::err(std::string_view line)
{
    write(err_, line);
}

void OutputLines::write(std::ostream& stream, std::string_view line)
{
    std::string whole(line);
    // The newline is joined before locking, so the copy holds up no other thread.
    whole += '\n';
    std::lock_guard lock(mutex_);
    stream.write(whole.data(), static_cast<std::streamsize>(whole.size()));
    stream.flush();
}

} // namespace velgrane::app
