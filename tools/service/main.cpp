// The stand-in benchmark service as a program, for end-to-end runs.

#include "tools/service/command_line.h"
#include "tools/service/standin.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>

// Keeps the stages apart by exit status: 2 for bad arguments, 1 when the key, the resolutions or
// the service fail, and 0 for --help or after a stop signal.
int main(int argc, char** argv)
{
    using namespace velgrane::service;

    // Blocked before any thread starts, so that only sigwait below receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Threads inherit the mask of the thread that creates them, so this has to come before
    // StandIn::start.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    const auto line = parse_command_line(argc, argv);
    if (!line) {
        std::cerr << "velgrane-service: " << line.error().message() << "\n" << usage_text();
        return 2;
    }
    if (line->help) {
        std::cout << usage_text();
        return 0;
    }
    // Comes after the exit for --help because loading the key may create a key file.
    auto key = load_api_key(*line);
    auto resolutions = load_resolutions(*line);
    if (!key || !resolutions) {
        std::cerr << "velgrane-service: " << (!key ? key.error() : resolutions.error()).message() << "\n";
        return 1;
    }

    // Static, so the lambda can use it without a capture; the lock keeps log lines from mixing
    // when threads write at once.
    static std::mutex log_mutex;
    StandInOptions options;
    options.api_public_key = *key;
    options.resolutions = std::move(*resolutions);
    options.tls = line->tls;
    options.log = [](const std::string& text) {
        const std::lock_guard lock(log_mutex);
        std::cerr << "velgrane-service: " << text << std::endl;
    };
    auto service = StandIn::start(std::move(options));
    if (!service) {
        std::cerr << "velgrane-service: " << service.error().message() << "\n";
        return 1;
    }
    // The faults are in place before the port is announced, so a client that waits for that line
    // meets them from its first request.
    for (const auto& [method, fault] : line->faults) {
        (*service)->inject(method, fault);
    }

    // std::endl flushes, so a parent process reading through a pipe gets the line at once.
    std::cout << "velgrane-service port=" << (*service)->port() << " url=" << (*service)->url() << std::endl;

    int received = 0;
    sigwait(&stop_signals, &received);
    (*service)->stop();
    return 0;
}
