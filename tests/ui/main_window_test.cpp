// On an offscreen screen whose available area is 1920 x 1040.

#include "tests/ui/action_recorder.h"
#include "tests/ui/store_fixture.h"
#include "ui/main_window.h"
#include "ui/published_table.h"

#include <QSettings>
#include <QTemporaryDir>

namespace {

using namespace ui_test;
using velgrane::benchmark::Hardware;
using velgrane::benchmark::MainWindow;
using velgrane::benchmark::RemoteMeasurementTable;

// Gives the windows a settings store of their own in a temporary directory, shared by the suite
// and emptied before each test.
class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        settings_dir = new QTemporaryDir;
        // Has to come before the first QSettings object, since the path does not affect objects
        // that already exist.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir->path());
        QCoreApplication::setOrganizationName("Velgrane LAB");
        QCoreApplication::setApplicationName("Velgrane Window Test");
    }
    static void TearDownTestSuite() { delete settings_dir; }
    // A geometry left by an earlier test would turn a first start into a restored one, so the
    // result would depend on the order of the tests.
    void SetUp() override { QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName()).clear(); }

    static QTemporaryDir* settings_dir;
};
QTemporaryDir* Window::settings_dir = nullptr;

TEST_F(Window, FirstStartTakesAThirdByAHalfInTheMiddleThenTheMinimumFromThatCorner)
{
    MainWindow window("com.velgrane.test", "", nullptr);
    // 1920 / 3 = 640 and 1040 / 2 = 520. Centred, the corner is at (1920 - 640) / 2 = 640 and
    // (1040 - 520) / 2 = 260.
    EXPECT_EQ(window.size(), QSize(640, 520));
    EXPECT_EQ(window.pos(), QPoint(640, 260));
    // The larger minimum makes the window grow to the right and downwards. It is not centred
    // again, which would have put the corner at (300, 110).
    window.setMinimumSize(1320, 820);
    EXPECT_EQ(window.size(), QSize(1320, 820));
    EXPECT_EQ(window.pos(), QPoint(640, 260));
}

TEST_F(Window, TheGeometryOfACloseIsRestoredOnTheNextStart)
{
    {
        MainWindow window("com.velgrane.test", "", nullptr);
        window.setMinimumSize(1320, 820);
        window.show();
        // Larger than the minimum and inside the screen (right edge at 1500, bottom at 1020), so
        // neither limit alters the rectangle that is stored.
        window.setGeometry(100, 120, 1400, 900);
        pump_for(100ms);
        window.close();
    }
    // No minimum size is set on this window, so its 1400 x 900 can only come from the stored
    // geometry.
    MainWindow again("com.velgrane.test", "", nullptr);
    again.show();
    pump_for(100ms);
    EXPECT_EQ(again.geometry(), QRect(100, 120, 1400, 900));
}

TEST_F(Window, ACorruptStoredGeometryIsIgnored)
{
    // Three bytes are no geometry Qt can restore, yet the key exists, so the start does not count
    // as a first one either.
    QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName()).setValue("geometry", QByteArray("xyz"));
    MainWindow window("com.velgrane.test", "", nullptr);
    // Neither restored nor placed by the first-start rule.
    EXPECT_NE(window.pos(), QPoint(640, 260));
    EXPECT_NE(window.size(), QSize(640, 520));
}

TEST_F(Window, ExportWithoutAMeasurementWarnsAndPushesNothing)
{
    auto& store = store_t::instance();
    store_test_access::set_current(store, nullptr);
    Recorder<std::string> paths(store.result_path_subject);
    MainWindow window("com.velgrane.test", "", nullptr);
    std::vector<std::pair<QString, QString>> warnings;
    // Both hooks stand in for dialogs that would wait for a user. They record their calls instead.
    window.warn = [&](const QString& text, const QString& informative) { warnings.emplace_back(text, informative); };
    bool asked = false;
    window.ask_save_path = [&](const QString&, const QString&) -> std::optional<QString> {
        asked = true;
        return QString("/nowhere.json");
    };
    window.export_to_file();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].first, "Benchmark Warning");
    EXPECT_EQ(warnings[0].second, "Hardware has not been processed yet...");
    // The measurement is checked before a path is asked for, so the user never picks a file for an
    // export that cannot happen.
    EXPECT_FALSE(asked);
    EXPECT_TRUE(paths.values().empty());
}

TEST_F(Window, ExportProposesTheNameAndPushesTheChosenPath)
{
    auto& store = store_t::instance();
    auto local = std::make_shared<Hardware>();
    local->id = "local";
    local->name = "My Card 2";
    store_test_access::set_current(store, local);
    Recorder<std::string> paths(store.result_path_subject);
    MainWindow window("com.velgrane.test", "", nullptr);
    QString caption, proposed;
    // The accented letter shows that the path reaches the store as UTF-8.
    std::optional<QString> answer = QString::fromUtf8("/tmp/r\u00e9sultat.json");
    window.ask_save_path = [&](const QString& c, const QString& p) {
        caption = c;
        proposed = p;
        return answer;
    };
    window.export_to_file();
    EXPECT_EQ(caption, "My Card 2");
    // The caption keeps the name as it is, while the proposed file name has its spaces replaced by
    // underscores.
    EXPECT_EQ(proposed, "My_Card_2");
    EXPECT_EQ(paths.values(), std::vector<std::string>{"/tmp/r\u00e9sultat.json"});

    // The hook captured the answer by reference, so from here on it returns an empty optional,
    // which stands for a cancelled dialog.
    answer.reset();
    window.export_to_file();
    EXPECT_EQ(paths.values().size(), 1u) << "a cancelled dialog pushes nothing";
    // A slash is replaced as well; left in, it would read as a directory.
    EXPECT_EQ(MainWindow::proposed_file_name("a/b c"), "a_b_c");
    store_test_access::set_current(store, nullptr);
}

TEST_F(Window, EachManageGivesADialogOfItsOwn)
{
    MainWindow window("com.velgrane.test", "", nullptr);
    // Called by name through the meta-object system, so a renamed slot compiles and fails only
    // here. The second call comes while the first dialog still exists, and it must not reuse it.
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "manage"));
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "manage"));
    const auto dialogs = window.findChildren<RemoteMeasurementTable*>();
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs[0]->windowTitle(), "Manage Benchmarks");
    EXPECT_EQ(dialogs[0]->minimumSize(), QSize(840, 420));
    EXPECT_TRUE(dialogs[0]->isModal());
}

} // namespace
