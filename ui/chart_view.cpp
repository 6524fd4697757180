/*
 * Builds a fresh QChart for each update from the rows that chart_rows returns, swaps it into the
 * view and rebuilds the legend. Rounding comes later: schedule_rounding queues round_bars on the
 * event loop after an update and again whenever the plot area changes, and round_bars lays rounded
 * paths over the plain bars. The bar_colors list links these steps, since the legend paints its
 * swatches from it and round_bars uses it to tell bars from other rectangles in the scene.
 */
#include "ui/chart_view.h"

#include "ui/chart_rows.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QPainterPath>
#include <QPen>
#include <QTimer>
#include <QValueAxis>

namespace velgrane::benchmark {

namespace {

QFont sized(QFont font, int points)
{
    font.setPointSize(points);
    return font;
}

} // namespace

ChartView::ChartView(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags())
    , chart_view(new QChartView(this))
    , legend_widget(new QWidget(this))
    , legend_layout(new QHBoxLayout(legend_widget))
{
    chart_view->setMinimumWidth(640);
    chart_view->setMinimumHeight(360);
    chart_view->setContentsMargins(0, 0, 0, 0);
    chart_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    chart_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chart_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The filter sits on the viewport as well as the view, because a scroll area receives its
    // wheel events through the viewport.
    chart_view->installEventFilter(this);
    chart_view->viewport()->installEventFilter(this);

    legend_layout->setAlignment(Qt::AlignCenter);
    legend_layout->setSpacing(24);
    legend_layout->setContentsMargins(0, 4, 0, 8);

    view_layout.addWidget(chart_view, 0, 0);
    view_layout.addWidget(legend_widget, 1, 0);
    view_layout.setRowStretch(0, 1);
    view_layout.setRowStretch(1, 0);
    view_layout.setContentsMargins(0, 0, 0, 0);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setLayout(&view_layout);

    // An empty update gives the view a styled chart before the first data arrives.
    update_chart({}, {}, {});
}

ChartView::~ChartView() = default;

void ChartView::update_chart(const std::vector<std::shared_ptr<Hardware>>& list, const std::vector<Resolution>& resolutions,
    const std::string& current_id)
{
    const ChartRows rows = chart_rows(list, resolutions, current_id);

    auto* chart = new QChart;
    chart->setTheme(QChart::ChartThemeDark);
    chart->setBackgroundBrush(Qt::transparent);
    chart->setTitle(QStringLiteral("Velgrane FPS"));
    chart->setMargins(QMargins(0, 0, 20, 20));
    chart->setBackgroundRoundness(0);
    chart->setMinimumSize(0, 0);
    chart->legend()->hide();

    auto* series = new QHorizontalBarSeries;
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    // Precision counts significant digits, not decimals: 59.94 is labelled "59.9 fps".
    series->setLabelsPrecision(3);
    series->setLabelsFormat(QStringLiteral("@value fps"));

    auto* categories = new QBarCategoryAxis;
    categories->setLabelsFont(sized(categories->labelsFont(), 10));
    categories->append(rows.categories);
    auto* values = new QValueAxis;
    // Both axes must belong to the chart before a series can be attached to them below.
    chart->addAxis(categories, Qt::AlignLeft);
    chart->addAxis(values, Qt::AlignBottom);

    for (std::size_t r = 0; r < rows.resolutions.size(); ++r) {
        auto* set = new QBarSet(QString::fromStdString(rows.resolutions[r].name));
        set->setLabelFont(sized(set->labelFont(), 9));
        for (const double value : rows.values[r]) {
            set->append(value);
        }
        series->append(set);
    }
    series->setBarWidth(0.75);
    chart->addSeries(series);
    series->attachAxis(values);
    series->attachAxis(categories);
    if (!rows.categories.isEmpty()) {
        // Without a value there is no range to round.
        values->applyNiceNumbers();
    }

    auto* threshold = new QLineSeries;
    threshold->setName(QStringLiteral("RT Threshold"));
    QPen pen(QColor(QStringLiteral("#229933")));
    pen.setWidth(2);
    pen.setDashPattern({4, 4});
    threshold->setPen(pen);
    // Categories sit at whole numbers on their axis, each reaching half a unit to either side.
    // With 3 categories the line at 24 fps runs from -0.5 to 2.5 and so crosses every row from
    // edge to edge.
    if (!rows.categories.isEmpty()) {
        threshold->append(24, -0.5);
        threshold->append(24, rows.categories.size() - 0.5);
    }
    chart->addSeries(threshold);
    threshold->attachAxis(values);
    threshold->attachAxis(categories);

    chart->setFont(sized(chart->font(), 10));
    chart->setAnimationOptions(QChart::NoAnimation);

    chart_view->setRenderHint(QPainter::Antialiasing);
    QChart* previous = chart_view->chart();
    chart_view->setChart(chart);
    // The view lets go of the previous chart without deleting it; its items, the rounded
    // ones among them, go with it.
    delete previous;
    // These pointers dangle once the previous chart is deleted, so they are dropped before
    // round_bars could delete them a second time.
    rounded_bars.clear();
    bar_colors.clear();
    // Read only after addSeries, because the chart's theme colours the sets when the series joins
    // the chart.
    for (QBarSet* set : series->barSets()) {
        bar_colors.push_back(set->color());
    }
    update_legend(rows.resolutions);

    // The connection ends with this chart, so replaced charts leave no handlers behind. A new plot
    // area moves and resizes the bars, which makes the existing rounded paths stale.
    connect(chart, &QChart::plotAreaChanged, this, [this] { schedule_rounding(); });
    schedule_rounding();
}

void ChartView::update_legend(const std::vector<Resolution>& resolutions)
{
    // Taking an item out of the layout frees neither the item nor its widget. The widget goes
    // through deleteLater, and the item is deleted here.
    while (QLayoutItem* item = legend_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
    // Colours and resolutions are paired by index, so this must run after bar_colors has been
    // refilled; the shorter of the two lists sets the number of entries.
    for (std::size_t i = 0; i < resolutions.size() && i < bar_colors.size(); ++i) {
        auto* entry = new QWidget(legend_widget);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* swatch = new QFrame(entry);
        swatch->setFixedSize(21, 21);
        swatch->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 2px;").arg(bar_colors[i].name()));
        row->addWidget(swatch);
        row->addWidget(new QLabel(QString::fromStdString(resolutions[i].name), entry));
        legend_layout->addWidget(entry);
    }
}

void ChartView::round_bars()
{
    QChart* chart = chart_view->chart();
    if (chart == nullptr || chart->scene() == nullptr) {
        return;
    }
    // Paths of an earlier run go first, or every change of the plot area would stack another layer
    // on the bars. This also makes repeated runs harmless.
    for (QGraphicsItem* item : rounded_bars) {
        delete item;
    }
    rounded_bars.clear();

    for (QGraphicsItem* item : chart->scene()->items(Qt::DescendingOrder)) {
        auto* bar = qgraphicsitem_cast<QGraphicsRectItem*>(item);
        if (bar == nullptr) {
            continue;
        }
        // The scene holds other rectangles too; only those filled with the colour of a bar set
        // count as bars. Bars made transparent by an earlier run keep their brush and are found
        // again.
        const QColor colour = bar->brush().color();
        if (std::find(bar_colors.begin(), bar_colors.end(), colour) == bar_colors.end()) {
            continue;
        }
        const QRectF rect = bar->rect();
        // A bar for 0 fps has no width to round and is left as it is.
        if (rect.width() < 1 || rect.height() < 1) {
            continue;
        }
        // Sharing the bar's parent and position lets the path reuse the bar's local rectangle
        // unchanged. Being a sibling rather than a child, it stays visible when the bar's opacity
        // drops to 0.
        auto* rounded = new QGraphicsPathItem(bar->parentItem());
        QPainterPath path;
        path.addRoundedRect(rect, 2, 2, Qt::AbsoluteSize);
        rounded->setPath(path);
        rounded->setBrush(bar->brush());
        rounded->setPen(bar->pen());
        rounded->setPos(bar->pos());
        rounded->setZValue(bar->zValue() + 0.1);
        rounded_bars.push_back(rounded);
        // The bar is made transparent, not deleted, because the chart still owns and lays it out.
        bar->setOpacity(0);
    }
}

bool ChartView::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        event->accept();
        return true;
    }
    return false;
}

bool ChartView::event(QEvent* event)
{
    return QWidget::event(event);
}

void ChartView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

// A zero timeout runs round_bars once control is back in the event loop, after the current call
// has finished with the chart. With this as context, a pending call is dropped if the widget is
// destroyed first.
void ChartView::schedule_rounding()
{
    QTimer::singleShot(0, this, [this] { round_bars(); });
}

} // namespace velgrane::benchmark
