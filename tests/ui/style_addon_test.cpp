// This suite's program carries a ":/assets/stylesheet.qss" of its own, which the bundles of the
// program leave out: at ratio 1.0 the application appends it to the main sheet.

#include "ui/application.h"

#include <QFile>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

QString resource_text(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(StyleAddOn, TheAddOnFollowsTheMainSheetAfterOneNewline)
{
    int argc = 1;
    char name[12] = "ui_addon";
    char* argv[2] = {name, nullptr};
    Application app(argc, argv, "Velgrane Benchmark OpenCL", "");
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
    const QString main = resource_text(":/css/stylesheet.qss");
    const QString addon = resource_text(":/assets/stylesheet.qss");
    ASSERT_FALSE(main.isEmpty());
    ASSERT_TRUE(addon.startsWith("QLabel[addon=true]"));
    EXPECT_EQ(app.styleSheet(), main + "\n" + addon);
}

} // namespace
