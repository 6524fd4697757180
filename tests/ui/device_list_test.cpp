// The device list and the default device with OpenCL devices, through the store's container
// handling (against a stand-in service) into the options panel. Compiled once per ICD setting
// (VELGRANE_DEVICE_CASE): PoCL alone, PoCL with two platforms of two devices each, and PoCL
// followed by a platform that offers only an accelerator.

#include "gpu/device_cache.h"
#include "src/platforms/opencl/device_cache.h"
#include "tests/network/service_world.h"
#include "tests/ui/store_fixture.h"
#include "ui/state_control_widget.h"

#include <QComboBox>
#include <QGridLayout>

namespace {

using namespace ui_test;
using velgrane::gpu_device_cache;

class VELGRANE_DEVICE_SUITE : public ::testing::Test {
protected:
    velgrane::test::ServiceWorld world;
};

TEST_F(VELGRANE_DEVICE_SUITE, OnlyGpusAndCpusAreListedAndTheDefaultDeviceIsPreselected)
{
    velgrane::test::ScopedEnv url("error_string", world.standin().url());
    velgrane::test::ScopedEnv key("VELGRANE_CLIENT_API_KEY", world.api_key_text());

    auto& cache = gpu_device_cache::instance();
    const auto all = cache.get_device_list(gpu_device_cache::gpu | gpu_device_cache::cpu | gpu_device_cache::other);
    const auto listed = cache.get_device_list();
    const void* default_device = cache.get_default_device();
    ASSERT_FALSE(all.empty());
    // The default device is the last one enumerated, of whatever kind.
    EXPECT_EQ(default_device, all.back());
    for (const void* device : listed) {
        EXPECT_NE(velgrane::opencl::device_kind(device) & (gpu_device_cache::gpu | gpu_device_cache::cpu), 0);
        EXPECT_EQ(velgrane::device::get_name(device).find(": "), velgrane::device::get_name(device).find(':'));
    }
    const bool default_listed = std::find(listed.begin(), listed.end(), default_device) != listed.end();

#if VELGRANE_DEVICE_CASE_ACCELERATOR
    ASSERT_EQ(all.size(), listed.size() + 1);
    EXPECT_EQ(velgrane::opencl::device_kind(default_device), gpu_device_cache::other);
    EXPECT_EQ(velgrane::device::get_name(default_device), "Velgrane Test: Test Accelerator");
    EXPECT_FALSE(default_listed);
#else
    EXPECT_EQ(all, listed);
    EXPECT_TRUE(default_listed);
#endif
#if VELGRANE_DEVICE_CASE_TWO_PLATFORMS
    EXPECT_EQ(listed.size(), 4u);
#endif

    store_t& store = running_store();
    velgrane::benchmark::StateControlWidget panel(nullptr);
    auto* devices = panel.findChild<QComboBox*>();
    // The first list of the panel is the device list.
    ASSERT_EQ(qobject_cast<QGridLayout*>(panel.layout())->itemAtPosition(0, 1)->widget(), devices);
    store.push_container({"bench", ""});
    ASSERT_TRUE(pump_until([&] { return devices->count() > 0; }, 30s));

    ASSERT_EQ(devices->count(), static_cast<int>(listed.size()));
    for (int i = 0; i < devices->count(); ++i) {
        EXPECT_EQ(devices->itemText(i).toStdString(), velgrane::device::get_name(listed[static_cast<std::size_t>(i)]));
    }
    if (default_listed) {
        const auto position = std::find(listed.begin(), listed.end(), default_device) - listed.begin();
        EXPECT_EQ(devices->currentIndex(), position);
        EXPECT_EQ(store.get_selected_device(), default_device);
    } else {
        // Nothing is selected, and the panel does not pretend otherwise.
        EXPECT_EQ(devices->currentIndex(), -1);
        EXPECT_EQ(store.get_selected_device(), nullptr);
        // The user's choice selects a listed device.
        emit devices->activated(0);
        EXPECT_TRUE(pump_until([&] { return store.get_selected_device() == listed[0]; }));
    }
}

} // namespace
