#include "app/entry.h"

#include "app/device_list.h"
#include "app/gui_mode.h"
#include "app/headless.h"
#include "app/options.h"
#include "engine/benchmark_store.h"
#include "gpu/command.h"
#include "gpu/device_cache.h"

#include <exception>
#include <iostream>
#include <system_error>
#include <thread>

namespace velgrane::app {

namespace {

constexpr auto headless_wait = std::chrono::seconds(3600);

int run_headless(benchmark::state& store, const ProgramSettings& settings)
{
    OutputLines lines(std::cout, std::cerr);
    HeadlessRun run(store, settings, lines);
    std::thread starter;
    try {
        starter = std::thread([&run] { cl_run(run); });
    } catch (const std::system_error& e) {
        lines.err(std::string("Velgrane Benchmark error: the headless run could not start: ") + e.what());
        return run_failed;
    }
    const int code = run.wait(headless_wait);
    // Joined rather than let go: it only subscribes and pushes, and must not outlive `run`.
    starter.join();
    // Every worker ends before the observers' run object goes away.
    store.shutdown();
    return code;
}

} // namespace

int run_program(int argc, char* argv[], const char* default_title)
{
    default_wait_until_completed = false;

    ProgramSettings defaults;
    defaults.title = default_title;
    const ParsedOptions parsed = parse_options(argc, argv, std::move(defaults));
    benchmark::state* started = nullptr;
    try {
        switch (parsed.command) {
        case Command::help:
            print_usage(std::cout, argv[0]);
            return 0;
        case Command::list:
            print_device_list(std::cout);
            return 0;
        case Command::usage_error:
            std::cerr << argv[0] << ": " << parsed.error << std::endl;
            return usage_error;
        case Command::run:
            break;
        }
        set_program_settings(parsed.settings);
        const ProgramSettings& settings = program_settings();

        // Made before the store, so it is destroyed after it: the store's last processor hands
        // its queue back to a live cache.
        gpu_device_cache::instance();
        auto& store = benchmark::state::instance();
        started = &store;
        store.run(settings.device_index);
        const int code = settings.output_path.empty() ? run_gui_mode(argc, argv, settings, store)
                                                      : run_headless(store, settings);
        store.shutdown();
        return code;
    } catch (const std::exception& e) {
        std::cerr << "Velgrane Benchmark error: " << e.what() << std::endl;
        // A failure after the store was made ends the same ordered way as a finished run.
        if (started) {
            started->shutdown();
        }
        return run_failed;
    }
}

} // namespace velgrane::app
