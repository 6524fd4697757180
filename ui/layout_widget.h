#pragma once

#include "ui/subscriptions.h"
#include "ui/widget_layer.h"

#include <memory>
#include <string>

namespace velgrane::benchmark {

class ChartView;
class StateControlWidget;

// The upper part of the control panel: the chart, redrawn at each publication of the store's
// measurement list, with the options panel to its right.
class LayoutWidget : public WidgetLayer {
    Q_OBJECT

public:
    LayoutWidget(const std::string& id, const std::string& name, QWidget* parent);
    ~LayoutWidget() override;

private:
    std::unique_ptr<ChartView> chart;
    std::unique_ptr<StateControlWidget> options_panel;
    Subscriptions subscription;
};

} // namespace velgrane::benchmark
