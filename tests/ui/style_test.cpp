// Compiled once per device pixel ratio of the offscreen screen (VELGRANE_TEST_DPR); each case
// makes its own Application, as the program does once.

#include "ui/application.h"
#include "ui/style_sheet_paths.h"
#include "ui/ui_run_loop.h"

#include <QFile>
#include <QPalette>
#include <QScreen>
#include <QStyle>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

constexpr double dpr = VELGRANE_TEST_DPR;

// Each ratio is its own suite, so the three programs' cases have names of their own.
class VELGRANE_STYLE_SUITE : public ::testing::Test {
protected:
    int argc = 1;
    char name[12] = "ui_style";
    char* argv[2] = {name, nullptr};
};

QString resource_text(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST_F(VELGRANE_STYLE_SUITE, TheRatioChoosesTheMainSheetAndTheAddOn)
{
    // The bundles are registered before any application object exists.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_TRUE(QFile::exists(":/css/stylesheet.qss"));
    EXPECT_TRUE(QFile::exists(":/icons/appicon.png"));

    struct Case {
        double ratio;
        const char* main;
        const char* addon;
    };
    const Case cases[] = {
        {1.0, ":/css/stylesheet.qss", ":/assets/stylesheet.qss"},
        {1.5, ":/css/stylesheet.qss", ":/assets/user@example.com"},
        {2.0, ":/css/stylesheet.qss", ":/assets/user@example.com"},
        {2.5, ":/css/user@example.com", ":/assets/user@example.com"},
    };
    for (const Case& c : cases) {
        const auto paths = velgrane::benchmark::style_sheet_paths(c.ratio);
        EXPECT_EQ(paths.main.toStdString(), c.main) << c.ratio;
        EXPECT_EQ(paths.addon.toStdString(), c.addon) << c.ratio;
    }
}

TEST_F(VELGRANE_STYLE_SUITE, TheScreenRatioSelectsTheSheetOrTheFusionFallback)
{
    Application app(argc, argv, "Velgrane Benchmark OpenCL", "");
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), dpr);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Velgrane Benchmark OpenCL");

    if (dpr <= 2.0) {
        // The bundles hold no add-on, so the sheet is the main sheet alone.
        const QString sheet = resource_text(":/css/stylesheet.qss");
        ASSERT_TRUE(sheet.startsWith("QWidget {"));
        EXPECT_EQ(app.styleSheet(), sheet);
        // No fallback palette either.
        EXPECT_NE(QApplication::palette().color(QPalette::Window), QColor(53, 53, 53));
        return;
    }
    EXPECT_EQ(app.styleSheet(), "QToolTip { color: #ffffff; background-color: #2a82da; border: 1px solid white; }");

    // The fallback palette, as the look is specified.
    struct Role {
        QPalette::ColorRole role;
        QColor colour;
    };
    const Role roles[] = {
        {QPalette::Base, QColor(43, 43, 43)},
        {QPalette::Window, QColor(53, 53, 53)},
        {QPalette::WindowText, QColor(227, 227, 227)},
        {QPalette::AlternateBase, QColor(53, 53, 53)},
        {QPalette::ToolTipBase, QColor(227, 227, 227)},
        {QPalette::ToolTipText, QColor(227, 227, 227)},
        {QPalette::Text, QColor(227, 227, 227)},
        {QPalette::Button, QColor(53, 53, 53)},
        {QPalette::BrightText, QColor(255, 0, 0)},
        {QPalette::Link, QColor(42, 130, 218)},
        {QPalette::Highlight, QColor(42, 130, 218)},
        {QPalette::HighlightedText, QColor(0, 0, 0)},
    };
    const QPalette palette = QApplication::palette();
    for (const Role& r : roles) {
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            EXPECT_EQ(palette.color(group, r.role), r.colour) << "role " << r.role << " group " << group;
        }
    }
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::ButtonText), QColor(53, 53, 53));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::ButtonText), QColor(227, 227, 227));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::ButtonText), QColor(227, 227, 227));

    // Under the sheet's own style object lies the Fusion style.
    app.setStyleSheet(QString());
    EXPECT_STREQ(app.style()->metaObject()->className(), "QFusionStyle");
}

TEST_F(VELGRANE_STYLE_SUITE, TheWindowIconIsTheApplicationIcon)
{
    Application app(argc, argv, "Velgrane Benchmark OpenCL", "");
    ASSERT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(QApplication::windowIcon().availableSizes(), QList<QSize>{QSize(1024, 1024)});
}

TEST_F(VELGRANE_STYLE_SUITE, TheRunLoopGoesWithTheApplication)
{
    {
        Application app(argc, argv, "Velgrane Benchmark OpenCL", "");
        EXPECT_NO_THROW(velgrane::benchmark::ui_run_loop());
    }
    EXPECT_THROW(velgrane::benchmark::ui_run_loop(), std::logic_error);
    // A second application in the same process gets a run loop of its own.
    Application again(argc, argv, "Velgrane Benchmark OpenCL", "");
    EXPECT_NO_THROW(velgrane::benchmark::ui_run_loop());
}

} // namespace
