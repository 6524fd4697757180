#pragma once

#include "network/records/hardware.h"
#include "network/records/resolution.h"

#include <QColor>
#include <QGridLayout>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QChartView;
class QGraphicsItem;
class QHBoxLayout;

namespace velgrane::benchmark {

// The frames-per-second chart: one row of bars per published measurement, one bar per
// resolution, a real-time threshold line and a legend row below.
class ChartView : public QWidget {
    Q_OBJECT

public:
    explicit ChartView(QWidget* parent);
    ~ChartView() override;

    // Replaces the chart (the previous one is deleted) and the legend.
    void update_chart(const std::vector<std::shared_ptr<Hardware>>& list, const std::vector<Resolution>& resolutions,
        const std::string& current_id);
    void update_legend(const std::vector<Resolution>& resolutions);
    // Draws the bars of the current chart with rounded corners.
    void round_bars();

    // Swallows wheel events, so the chart neither scrolls nor zooms.
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void schedule_rounding();

    QChartView* chart_view;
    QGridLayout view_layout;
    QWidget* legend_widget;
    QHBoxLayout* legend_layout;
    std::vector<QColor> bar_colors;
    // Owned by the current chart's scene.
    std::vector<QGraphicsItem*> rounded_bars;
};

} // namespace velgrane::benchmark
