// Writes pictures of the panels, in the application's style, into the build tree for a person
// to look at: <build>/screenshots/.

#include "gpu/device_cache.h"
#include "tests/ui/store_fixture.h"
#include "ui/chart_view.h"
#include "ui/layout_widget.h"
#include "ui/state_control_widget.h"

#include <QComboBox>
#include <QDir>
#include <QPixmap>

namespace {

using namespace ui_test;
using velgrane::benchmark::Hardware;
using velgrane::benchmark::Measurement;
using velgrane::benchmark::Resolution;

// Builds a published entry with a measurement for each resolution id it was given. The keys must
// match the ids passed to set_resolutions, such as "hd"; an id left out of the map stands for a
// resolution that was not measured.
std::shared_ptr<Hardware> entry(const std::string& id, const std::string& name, std::map<std::string, Measurement> m)
{
    auto h = std::make_shared<Hardware>();
    h->id = id;
    h->name = name;
    h->is_published = true;
    h->measurement = std::move(m);
    return h;
}

// Expresses a frame rate as a count over ten seconds: 14.2 becomes 142 in 10000 ms. The cast drops
// anything past one decimal place.
Measurement rate(double fps)
{
    return {static_cast<std::int32_t>(fps * 10), std::chrono::milliseconds(10000)};
}

// A failed ASSERT returns from this function only, so the calling test carries on and still tries
// to write its remaining pictures.
void save(QWidget& widget, const QString& name)
{
    const QString folder = QStringLiteral(VELGRANE_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QPixmap picture = widget.grab();
    ASSERT_FALSE(picture.isNull());
    const QString path = folder + "/" + name;
    ASSERT_TRUE(picture.save(path, "PNG")) << path.toStdString();
    // Reads the file back, so a picture that was written but cannot be decoded fails too. Both
    // sizes are in device pixels.
    EXPECT_EQ(QImage(path).size(), picture.size());
}

// The store as the retrieval leaves it: the device list, and a run's state pushed after
// (container, done).
void fill_store(store_t& store)
{
    const auto devices = velgrane::gpu_device_cache::instance().get_device_list();
    // front() on an empty list is undefined, so an empty list passes a null selection instead.
    store_test_access::set_devices(store, devices, devices.empty() ? nullptr : devices.front(), 0);
    from_store_thread([&] {
        store.emit_action(store_t::action_kind::container, store_t::action_status::done);
        store.state_subject.on_next(velgrane::benchmark::default_benchmark_state());
    });
}

TEST(Screenshots, TheOptionsPanelAndTheChartPanelWithAFewEntries)
{
    store_t& store = running_store();
    const std::vector<Resolution> resolutions = {
        {"hd", "1280 x 720", 1280, 720}, {"fhd", "1920 x 1080", 1920, 1080}, {"uhd", "3840 x 2160", 3840, 2160}};
    store_test_access::set_resolutions(store, resolutions);
    auto local = entry("local", "AuthenticAMD: pthread-skylake-avx512", {{"hd", rate(14.2)}, {"fhd", rate(6.1)}, {"uhd", rate(1.6)}});
    store_test_access::set_current(store, local);

    velgrane::benchmark::StateControlWidget options(nullptr);
    velgrane::benchmark::LayoutWidget panel("container", "", nullptr);
    options.resize(280, 560);
    panel.resize(1320, 640);
    // Both widgets are built and shown before fill_store pushes, so they are already there to
    // receive the action and the state.
    options.show();
    panel.show();
    fill_store(store);
    // The lists fill only while the event loop turns, hence the pumping. findChild yields null if
    // the panel has no combo box, so this line relies on there being one.
    ASSERT_TRUE(pump_until([&] { return options.findChild<QComboBox*>()->count() > 0; }));

    // The first element is the same object that was set as current. The last two share a name and
    // differ only in id and rates, so the chart has to draw two entries with equal labels.
    const std::vector<std::shared_ptr<Hardware>> list = {
        local,
        entry("b", "NVIDIA GeForce RTX 3060", {{"hd", rate(48.5)}, {"fhd", rate(26.3)}, {"uhd", rate(7.4)}}),
        // Published without a 4K measurement.
        entry("c", "AMD Radeon RX 6800", {{"hd", rate(71.0)}, {"fhd", rate(39.8)}}),
        entry("d", "NVIDIA GeForce RTX 4090", {{"hd", rate(164.0)}, {"fhd", rate(98.6)}, {"uhd", rate(31.2)}}),
        entry("e", "NVIDIA GeForce RTX 4090", {{"hd", rate(171.5)}, {"fhd", rate(103.0)}, {"uhd", rate(33.9)}}),
    };
    from_store_thread([&] { store.hardware_list_subject.on_next(list); });
    auto* chart = panel.findChild<velgrane::benchmark::ChartView*>();
    ASSERT_NE(chart, nullptr);
    // The rounding pass runs on a later turn of the loop.
    pump_for(500ms);

    save(options, "options_panel.png");
    save(*chart, "chart.png");
    save(panel, "chart_panel.png");
}

} // namespace
