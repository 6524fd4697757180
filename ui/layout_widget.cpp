/*
 * Places the chart beside the options panel and redraws it from the store's hardware list. Each
 * published list is first moved to the UI run loop, then combined there with the store's
 * resolutions and the id of its current hardware, or an empty id when there is none.
 */
#include "ui/layout_widget.h"

#include "ui/chart_view.h"
#include "ui/state_control_widget.h"
#include "ui/store.h"
#include "ui/ui_run_loop.h"

namespace velgrane::benchmark {

LayoutWidget::LayoutWidget(const std::string& id_text, const std::string& name_text, QWidget* parent)
    : WidgetLayer(id_text, name_text, parent)
    , chart(std::make_unique<ChartView>(this))
    , options_panel(std::make_unique<StateControlWidget>(this))
{
    options_panel->setMaximumWidth(280);
    content_layout->addWidget(chart.get(), 0, 0);
    content_layout->addWidget(options_panel.get(), 0, 1, Qt::AlignLeft | Qt::AlignTop);
    content_layout->setColumnStretch(0, 10);
    content_layout->setColumnStretch(1, 0);
    content_layout->setRowStretch(0, 1);
    set_logo("widget-logo");

    subscription.add(store().hardware_list_subject.get_observable()
                         .observe_on(ui_run_loop().coordination())
                         .subscribe([this](const state::hardware_list_t& list) {
                             const auto& s = store();
                             const auto current = s.get_hardware();
                             chart->update_chart(list, s.get_resolutions(), current ? current->id : std::string());
                         }));
}

LayoutWidget::~LayoutWidget()
{
    // The callback uses chart through this, so it is cut off before the chart goes. Both child
    // widgets are then deleted here, which also takes them off the parent's child list before the
    // base destructor walks it.
    subscription.cut();
    options_panel.reset();
    chart.reset();
}

} // namespace velgrane::benchmark
