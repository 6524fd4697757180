/*
 * Looks through the process's open descriptors in /proc/self/fd for the socket whose two ports
 * match, and shuts it down in both directions. It depends on Linux's /proc; if the folder cannot
 * be opened, the loop has no entries and the result is false.
 */
#include "tools/service/connection_drop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <filesystem>
#include <string>

namespace velgrane::service {
namespace {

// Gives the port in host byte order, or -1, which equals no real port, for other address families.
int port_of(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return -1;
}

} // namespace

bool drop_connection(int local_port, int remote_port)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::string name = entry.path().filename().string();
        int fd = -1;
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) {
            continue;
        }
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t local_length = sizeof local;
        socklen_t peer_length = sizeof peer;
        // Plain files and pipes fail the first call and listening sockets the second, so only
        // connected sockets go on to the comparison.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0
            || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) {
            continue;
        }
        if (port_of(local) == local_port && port_of(peer) == remote_port) {
            // The socket is shut down but not closed: the descriptor still belongs to the HTTP
            // library, and closing it here could let its number be reused while the library still
            // holds it.
            return ::shutdown(fd, SHUT_RDWR) == 0;
        }
    }
    return false;
}

} // namespace velgrane::service
