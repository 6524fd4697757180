/*
 * Checks the benchmark chart by feeding it hardware lists and reading back the Qt chart objects it
 * built. sample_list supplies the rows, update_chart draws them, and drawn looks up the bars,
 * threshold line and category axis of the chart now in the view. Since an update replaces the
 * whole chart, drawn has to be called again after each one. Rounding of the bars happens later, on
 * the event loop, so those tests pump the loop before they count. The last test goes through the
 * store and a LayoutWidget instead of calling update_chart itself.
 */
#include "tests/ui/store_fixture.h"
#include "ui/chart_view.h"
#include "ui/layout_widget.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QWheelEvent>

#include <cmath>

namespace {

using namespace ui_test;
using velgrane::benchmark::ChartView;
using velgrane::benchmark::Hardware;
using velgrane::benchmark::Measurement;
using velgrane::benchmark::Resolution;
using list_t = std::vector<std::shared_ptr<Hardware>>;

// Deliberately not in order of size: a chart that kept the given order would put 1920 x 1080
// first, and the bar set test would notice.
const std::vector<Resolution> resolutions = {
    {"fhd", "1920 x 1080", 1920, 1080},
    {"uhd", "3840 x 2160", 3840, 2160},
    {"hd", "1280 x 720", 1280, 720},
};

std::shared_ptr<Hardware> entry(const std::string& id, const std::string& name, bool published,
    std::map<std::string, Measurement> measurements)
{
    auto h = std::make_shared<Hardware>();
    h->id = id;
    h->name = name;
    h->is_published = published;
    h->measurement = std::move(measurements);
    return h;
}

// A frame count and the time it took: frames(50, 2000) is 50 frames in 2 s, drawn as 25 fps.
Measurement frames(int count, int ms)
{
    return {count, std::chrono::milliseconds(ms)};
}

// Ascending score, as the store publishes it: the best result is the last row.
list_t sample_list()
{
    return {
        entry("a", "Radeon Card", true, {{"fhd", frames(50, 2000)}, {"uhd", frames(20, 2000)}, {"hd", frames(100, 2000)}}),
        entry("b", "Hidden Card", false, {{"fhd", frames(90, 1000)}}),
        // No 1920 x 1080 measurement.
        entry("c", "Local Card", true, {{"uhd", frames(120, 2000)}, {"hd", frames(300, 2000)}}),
        // The same device name as the first entry.
        entry("d", "Radeon Card", true, {{"fhd", frames(200, 2000)}, {"uhd", frames(70, 2000)}, {"hd", frames(400, 2000)}}),
    };
}

// Borrowed pointers into the chart that is in the view at the time. They dangle after the next
// update_chart, which deletes that chart, and stay null for parts that were not found.
struct Drawn {
    QChart* chart = nullptr;
    QHorizontalBarSeries* bars = nullptr;
    QLineSeries* threshold = nullptr;
    QBarCategoryAxis* categories = nullptr;
};

Drawn drawn(ChartView& view)
{
    Drawn d;
    d.chart = view.findChild<QChartView*>()->chart();
    for (QAbstractSeries* s : d.chart->series()) {
        if (auto* b = qobject_cast<QHorizontalBarSeries*>(s)) {
            d.bars = b;
        } else if (auto* l = qobject_cast<QLineSeries*>(s)) {
            d.threshold = l;
        }
    }
    // Horizontal bars put their categories on the vertical axis.
    for (QAbstractAxis* a : d.chart->axes(Qt::Vertical)) {
        d.categories = qobject_cast<QBarCategoryAxis*>(a);
    }
    return d;
}

std::vector<double> values_of(const QBarSet* set)
{
    std::vector<double> v;
    for (int i = 0; i < set->count(); ++i) {
        v.push_back(set->at(i));
    }
    return v;
}

TEST(Chart, BarSetsComeLargestResolutionFirstWithOneValuePerPublishedEntry)
{
    ChartView view(nullptr);
    view.update_chart(sample_list(), resolutions, "c");
    const Drawn d = drawn(view);
    ASSERT_NE(d.bars, nullptr);
    ASSERT_EQ(d.bars->count(), 3);
    EXPECT_EQ(d.bars->barSets()[0]->label(), "3840 x 2160");
    EXPECT_EQ(d.bars->barSets()[1]->label(), "1920 x 1080");
    EXPECT_EQ(d.bars->barSets()[2]->label(), "1280 x 720");

    // Rows: a, c (the current one), d; b is not published. Frames per second = count / ms x 1000.
    EXPECT_EQ(values_of(d.bars->barSets()[0]), (std::vector<double>{10, 60, 35}));
    // c has no 1920 x 1080 measurement: a 0 bar in its own row, d's bar stays in d's row.
    EXPECT_EQ(values_of(d.bars->barSets()[1]), (std::vector<double>{25, 0, 100}));
    EXPECT_EQ(values_of(d.bars->barSets()[2]), (std::vector<double>{50, 150, 200}));

    ASSERT_NE(d.categories, nullptr);
    const QStringList labels = d.categories->categories();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[1], QString::fromUtf8("\u25B6  Local Card"));
    // The two entries of one device name keep a category each and read the same.
    EXPECT_NE(labels[0], labels[2]);
    EXPECT_EQ(labels[0], "Radeon Card");
    // QBarCategoryAxis needs unique category labels, so the repeated name differs by zero-width
    // spaces (U+200B), which do not show. Stripping them gives the plain name back.
    EXPECT_EQ(QString(labels[2]).remove(QChar(0x200B)), "Radeon Card");

    EXPECT_EQ(d.bars->labelsFormat(), "@value fps");
    EXPECT_EQ(d.bars->labelsPrecision(), 3);
    EXPECT_EQ(d.bars->labelsPosition(), QAbstractBarSeries::LabelsOutsideEnd);
    EXPECT_DOUBLE_EQ(d.bars->barWidth(), 0.75);
    EXPECT_EQ(d.chart->title(), "Velgrane FPS");
    EXPECT_FALSE(d.chart->legend()->isVisible());
}

TEST(Chart, TheThresholdRunsAtTwentyFourAcrossEveryRow)
{
    ChartView view(nullptr);
    view.update_chart(sample_list(), resolutions, "");
    const Drawn d = drawn(view);
    ASSERT_NE(d.threshold, nullptr);
    EXPECT_EQ(d.threshold->name(), "RT Threshold");
    // Rows are centred on 0, 1 and 2, so a line across all of them runs from -0.5 to the row count
    // minus 0.5, here 2.5.
    EXPECT_EQ(d.threshold->points(), (QList<QPointF>{{24, -0.5}, {24, 2.5}}));
    EXPECT_EQ(d.threshold->pen().color(), QColor("#229933"));
    EXPECT_EQ(d.threshold->pen().width(), 2);
    // Qt measures dashes in pen widths: 4 at a width of 2 is 8 pixels on and 8 off.
    EXPECT_EQ(d.threshold->pen().dashPattern(), (QList<qreal>{4, 4}));
    // Without a current id no label is marked.
    for (const QString& label : d.categories->categories()) {
        EXPECT_FALSE(label.startsWith(QChar(0x25B6)));
    }

    // No published entry: no categories and no threshold points.
    view.update_chart({sample_list()[1]}, resolutions, "");
    // Looked up again because the update above replaced the chart that d points into.
    const Drawn empty = drawn(view);
    EXPECT_TRUE(empty.categories->categories().isEmpty());
    EXPECT_TRUE(empty.threshold->points().isEmpty());
}

TEST(Chart, AMeasurementWithoutTimeIsAZeroBarInItsRow)
{
    // A zero duration has no rate; drawn as 0, the later rows keep their bars.
    list_t list = {entry("x", "X", true, {{"hd", frames(0, 0)}}), entry("y", "Y", true, {{"hd", frames(30, 1000)}})};
    ChartView view(nullptr);
    view.update_chart(list, {resolutions[2]}, "");
    EXPECT_EQ(values_of(drawn(view).bars->barSets()[0]), (std::vector<double>{0, 30}));
}

TEST(Chart, ANewListReplacesAndDeletesThePreviousChart)
{
    ChartView view(nullptr);
    // The view already holds a chart before its first update. QPointer turns null when its object
    // is destroyed, and the loop does not run between the update and the check, so the old chart
    // must be deleted within update_chart and not by deleteLater.
    QPointer<QChart> first = drawn(view).chart;
    ASSERT_FALSE(first.isNull());
    view.update_chart(sample_list(), resolutions, "");
    EXPECT_TRUE(first.isNull());
    QPointer<QChart> second = drawn(view).chart;
    view.update_chart(sample_list(), resolutions, "");
    EXPECT_TRUE(second.isNull());
}

TEST(Chart, TheLegendShowsEachBarSetWithItsColour)
{
    ChartView view(nullptr);
    view.update_chart(sample_list(), resolutions, "");
    pump_for(20ms);
    const Drawn d = drawn(view);
    std::vector<QString> names;
    std::vector<QString> swatches;
    for (auto* label : view.findChildren<QLabel*>()) {
        names.push_back(label->text());
    }
    for (auto* frame : view.findChildren<QFrame*>(QString(), Qt::FindChildrenRecursively)) {
        // QLabel is a QFrame too, so this search also returns the legend's texts; the 21 x 21 size
        // picks out the swatches. The view is never shown, so a layout may not have applied the
        // size yet, and the minimum size is accepted as well.
        if (frame->size() == QSize(21, 21) || frame->minimumSize() == QSize(21, 21)) {
            swatches.push_back(frame->styleSheet());
        }
    }
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names, (std::vector<QString>{"3840 x 2160", "1920 x 1080", "1280 x 720"}));
    ASSERT_EQ(swatches.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Names, swatches and bar sets are matched by index, so the legend has to be built in the
        // order of the bar sets.
        EXPECT_EQ(swatches[static_cast<std::size_t>(i)],
            QString("background-color: %1; border-radius: 2px;").arg(d.bars->barSets()[i]->color().name()));
    }
}

TEST(Chart, BarsAreRoundedOnTheNextTurnOfTheLoop)
{
    ChartView view(nullptr);
    view.resize(900, 500);
    view.show();
    view.update_chart(sample_list(), resolutions, "");
    const Drawn d = drawn(view);
    // Counts visible path items in the scene. The chart may own some itself, so the checks below
    // use the difference from a count taken before the loop turns.
    const auto paths = [&] {
        int n = 0;
        for (QGraphicsItem* item : d.chart->scene()->items()) {
            // The hidden built-in legend's markers share the bar colours and stay unseen.
            n += qgraphicsitem_cast<QGraphicsPathItem*>(item) != nullptr && item->isVisible() ? 1 : 0;
        }
        return n;
    };
    // Nothing is rounded inside the update itself.
    const int before = paths();
    // Eight of the nine bars have a value; the 0 bar has no width and stays as it is.
    ASSERT_TRUE(pump_until([&] { return paths() - before == 8; }, 2s)) << paths() - before;
    // A further pass replaces the rounded items rather than adding to them.
    view.round_bars();
    EXPECT_EQ(paths() - before, 8);
    int hidden = 0;
    for (QGraphicsItem* item : d.chart->scene()->items()) {
        // The original bars stay in the scene, still visible to Qt but with opacity 0, under the
        // rounded items that replace them. The count has to equal that of the rounded items: a bar
        // missed here would be drawn twice.
        if (auto* bar = qgraphicsitem_cast<QGraphicsRectItem*>(item); bar && bar->isVisible() && bar->opacity() == 0) {
            ++hidden;
        }
    }
    EXPECT_EQ(hidden, 8);
}

// Both updates happen without a turn of the loop between them, so a pass asked for by the first
// one finds its chart already deleted. The pass has to look up the current chart when it runs, not
// keep the one it was scheduled for.
TEST(Chart, APendingRoundingPassRunsOnTheNewChart)
{
    ChartView view(nullptr);
    view.resize(900, 500);
    view.show();
    view.update_chart(sample_list(), resolutions, "");
    // A second list before the loop turns: the first chart is gone when the pass runs.
    view.update_chart({sample_list()[0]}, resolutions, "");
    const Drawn d = drawn(view);
    const auto visible_paths = [&] {
        int n = 0;
        for (QGraphicsItem* item : d.chart->scene()->items()) {
            n += qgraphicsitem_cast<QGraphicsPathItem*>(item) != nullptr && item->isVisible() ? 1 : 0;
        }
        return n;
    };
    // Taken before the loop runs, so the new chart has no rounded bars yet.
    const int before = visible_paths();
    // One row of three bars.
    EXPECT_TRUE(pump_until([&] { return visible_paths() - before == 3; }, 2s)) << visible_paths() - before;
}

// Stands in as the parent to catch wheel events: Qt hands an ignored wheel event on to the parent
// widget, where it would be counted.
class WheelCounter : public QWidget {
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent*) override { ++wheels; }
};

TEST(Chart, TheWheelNeitherScrollsTheChartNorReachesTheParent)
{
    WheelCounter parent;
    // Owned by parent, which deletes it when it goes out of scope.
    auto* view = new ChartView(&parent);
    view->update_chart(sample_list(), resolutions, "");
    auto* chart_view = view->findChild<QChartView*>();
    // An angle delta of 120 is one notch of an ordinary wheel. A scroll area gets its wheel events
    // through the viewport, so the event is sent there, and sendEvent delivers it before
    // returning, so its accepted flag can be read straight away.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(0, 120), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(chart_view->viewport(), &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_EQ(parent.wheels, 0);
}

TEST(Chart, ThePanelRedrawsOnEachPublicationWithTheStoresCurrentEntry)
{
    store_t& store = running_store();
    store_test_access::set_resolutions(store, resolutions);
    // A separate object from the list's own "c", without measurements: the marked row has to be
    // found by what the entry says, not by pointer, and its bars come from the published list.
    auto local = entry("c", "Local Card", true, {});
    store_test_access::set_current(store, local);
    velgrane::benchmark::LayoutWidget panel("container", "", nullptr);
    auto* view = panel.findChild<ChartView*>();
    ASSERT_NE(view, nullptr);
    from_store_thread([&] { store.hardware_list_subject.on_next(sample_list()); });
    // The chart is looked up afresh on each poll, since a redraw replaces it and an earlier
    // pointer would dangle.
    ASSERT_TRUE(pump_until([&] { return drawn(*view).bars->count() == 3; }));
    const QStringList labels = drawn(*view).categories->categories();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[1], QString::fromUtf8("\u25B6  Local Card"));

    // Without a local measurement nothing is marked.
    store_test_access::set_current(store, nullptr);
    from_store_thread([&] { store.hardware_list_subject.on_next(sample_list()); });
    // The same list is published again, so the number of bar sets cannot show that the redraw has
    // happened; the vanished marker on the middle row can.
    ASSERT_TRUE(pump_until([&] { return !drawn(*view).categories->categories()[1].startsWith(QChar(0x25B6)); }));
}

} // namespace
