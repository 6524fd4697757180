#include "ui/style_sheet_paths.h"

#include <QFile>

namespace velgrane::benchmark {

namespace {

std::optional<QString> read_utf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

StyleSheetPaths style_sheet_paths(double device_pixel_ratio)
{
    // The high-density variants are not in the bundles: asking for them is what the rule
    // does, finding none is what it gets.
    return {
        device_pixel_ratio > 2.0 ? QStringLiteral(":/css/user@example.com") : QStringLiteral(":/css/stylesheet.qss"),
        device_pixel_ratio > 1.0 ? QStringLiteral(":/assets/user@example.com") : QStringLiteral(":/assets/stylesheet.qss"),
    };
}

std::optional<QString> read_style_sheet(double device_pixel_ratio)
{
    const StyleSheetPaths paths = style_sheet_paths(device_pixel_ratio);
    std::optional<QString> sheet = read_utf8(paths.main);
    if (!sheet) {
        return std::nullopt;
    }
    if (const std::optional<QString> addon = read_utf8(paths.addon)) {
        *sheet += QLatin1Char('\n') + *addon;
    }
    return sheet;
}

} // namespace velgrane::benchmark
