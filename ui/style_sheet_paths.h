#pragma once

#include <QString>

#include <optional>

namespace velgrane::benchmark {

// The sheets the application asks for at a device pixel ratio: the main sheet and the add-on
// appended to it when it exists.
struct StyleSheetPaths {
    QString main;
    QString addon;
};

StyleSheetPaths style_sheet_paths(double device_pixel_ratio);

// The application's sheet at that ratio: the main sheet, and "\n" plus the add-on when that
// opens; empty when the main sheet does not open.
std::optional<QString> read_style_sheet(double device_pixel_ratio);

} // namespace velgrane::benchmark
