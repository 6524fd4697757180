#pragma once

#include <cstdint>
#include <string>

namespace velgrane {

// The engine version: the window title and the local measurement's name and id carry it.
inline constexpr const char* engine_version_suffix = " (v7.4)";

// What the command line chose for this process.
struct ProgramSettings {
    std::string title;
    std::string container_id = "com.velgrane.benchmark.v1";
    std::string installation_path;
    std::string output_path;  // not empty: headless mode
    std::int32_t device_index = -1; // negative: the device cache's default device
    bool verbose = false;
    std::string library_path;
    std::string application_text;
};

// Written once by the entry before any worker thread exists, read-only afterwards.
void set_program_settings(ProgramSettings settings);
const ProgramSettings& program_settings();

std::string installation_path();

} // namespace velgrane
