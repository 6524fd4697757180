#include "ui/chart_rows.h"

#include <algorithm>
#include <cmath>

namespace velgrane::benchmark {

namespace {

// Qt Charts skips a NaN or infinite value, which moves every later value of the set up by one
// category: such a bar is drawn as 0 instead.
double bar_value(const Hardware& entry, const std::string& resolution_id)
{
    const auto found = entry.measurement.find(resolution_id);
    if (found == entry.measurement.end()) {
        return 0.0;
    }
    const float fps = Measurement::fps(found->second);
    return std::isfinite(fps) ? static_cast<double>(fps) : 0.0;
}

// Two users with the same device name are two categories: a repeated label gets zero-width
// spaces appended until it is new, so it reads the same and keeps its own bars.
QString unique_label(QString label, const QStringList& taken)
{
    while (taken.contains(label)) {
        label += QChar(0x200B);
    }
    return label;
}

} // namespace

ChartRows chart_rows(const std::vector<std::shared_ptr<Hardware>>& list, const std::vector<Resolution>& resolutions,
    const std::string& current_id)
{
    ChartRows rows;
    std::vector<const Hardware*> charted;
    for (const auto& entry : list) {
        if (!entry || !entry->is_published) {
            continue;
        }
        charted.push_back(entry.get());
        QString label = QString::fromStdString(entry->name);
        if (entry->id == current_id) {
            label.prepend(QStringLiteral("\u25B6  "));
        }
        rows.categories.append(unique_label(std::move(label), rows.categories));
    }

    rows.resolutions = resolutions;
    std::stable_sort(rows.resolutions.begin(), rows.resolutions.end(),
        [](const Resolution& a, const Resolution& b) { return a.width * a.height > b.width * b.height; });
    for (const Resolution& resolution : rows.resolutions) {
        std::vector<double> set;
        set.reserve(charted.size());
        for (const Hardware* entry : charted) {
            set.push_back(bar_value(*entry, resolution.id));
        }
        rows.values.push_back(std::move(set));
    }
    return rows;
}

} // namespace velgrane::benchmark
