#pragma once

#include "network/records/hardware.h"
#include "network/records/resolution.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace velgrane::benchmark {

// What the chart draws, before any Qt Charts object is made: one category per published
// entry, one bar set per resolution.
struct ChartRows {
    // Published entries in list order; every label distinct, or the axis would drop one.
    QStringList categories;
    // Largest pixel count first.
    std::vector<Resolution> resolutions;
    // values[r][c]: frames per second of category c at resolution r; 0 where the entry has no
    // (or no usable) measurement, so every value stays in its own row.
    std::vector<std::vector<double>> values;
};

ChartRows chart_rows(const std::vector<std::shared_ptr<Hardware>>& list, const std::vector<Resolution>& resolutions,
    const std::string& current_id);

} // namespace velgrane::benchmark
