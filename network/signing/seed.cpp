/*
 * Fills a seed from the kernel's random source, looping until all bytes are there.
 */
#include "network/signing/seed.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace ed25519 {

velgrane::Expected<Seed> Seed::generate()
{
    Seed seed;
    std::size_t filled = 0;
    while (filled < seed.size()) {
        // A call may deliver fewer bytes than asked: after 20 of 32, the next asks for 12 at
        // offset 20.
        const ssize_t n = ::getrandom(seed.data() + filled, seed.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return velgrane::unexpected_error(400, std::string("The random source failed: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(n);
    }
    return seed;
}

} // namespace ed25519
