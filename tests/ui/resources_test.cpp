/*
 * Checks the resources compiled into the program through their ":/" paths: images, the style
 * sheet, the about page and the spinner animations. Images are decoded in full and not merely
 * opened, so damaged data fails as well as a missing entry. One test works the other way round and
 * requires certain paths to be absent.
 */
#include "tests/ui/ui_environment.h"

#include <QFile>
#include <QImageReader>
#include <QMovie>

#include <gtest/gtest.h>

namespace {

TEST(Resources, EveryImageOpensWithItsSize)
{
    struct Case {
        QString path;
        QSize size;
        QByteArray format;
    };
    std::vector<Case> cases = {
        {":/icons/appicon.png", {1024, 1024}, "png"},
        {":/images/widget-logo.png", {414, 100}, "png"},
        {":/images/spinner.gif", {256, 256}, "gif"},
        {":/images/ArrowDown.png", {30, 30}, "png"},
        {":/images/ArrowDownHover.png", {30, 30}, "png"},
        {":/icons/logo.png", {621, 150}, "png"},
        {":/images/spinner_std.gif", {200, 200}, "gif"},
    };
    // Two check states times five widget states add 10 button images to the 7 above, all of one
    // size.
    for (const char* checked : {"Checked", "Unchecked"}) {
        for (const char* state : {"Normal", "Hover", "Pressed", "Focus", "Disabled"}) {
            cases.push_back({QString(":/images/btnSelect%1%2.png").arg(checked, state), {160, 72}, "png"});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QImageReader reader(c.path);
        // Format and size are asked for before decoding. The image from read() is then compared
        // again, since a header can be right while the pixel data is broken.
        EXPECT_EQ(reader.format(), c.format);
        EXPECT_EQ(reader.size(), c.size);
        const QImage image = reader.read();
        // Fatal, so the first image that does not decode ends the test and the later ones are not
        // tried. The trace names its path.
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.size(), c.size);
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

TEST(Resources, TheTextResourcesOpenAsUtf8)
{
    QFile sheet(":/css/stylesheet.qss");
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    const QString sheet_text = QString::fromUtf8(sheet.readAll());
    EXPECT_TRUE(sheet_text.startsWith("QWidget {"));
    // Every image the sheet names is in the bundles.
    for (const char* image : {":/images/ArrowDown.png", ":/images/ArrowDownHover.png", ":/images/btnSelectCheckedFocus.png",
             ":/images/btnSelectUncheckedDisabled.png"}) {
        // Checks both sides: the sheet still refers to the image, and the image exists under
        // exactly that path.
        EXPECT_TRUE(sheet_text.contains(QString("url(%1)").arg(image))) << image;
        EXPECT_TRUE(QFile::exists(image)) << image;
    }
    QFile about(":/assets/about.html");
    ASSERT_TRUE(about.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(about.readAll());
    EXPECT_TRUE(page.contains("<h3>Velgrane Benchmark 1.0</h3>"));
    EXPECT_TRUE(page.contains("#ACDBF2"));
}

TEST(Resources, TheVariantsTheApplicationAsksForAreAbsent)
{
    // Near misses of real entries: stylesheet.qss, for example, lies under ":/css" and must not
    // turn up under ":/assets" too.
    for (const char* path : {":/css/user@example.com", ":/assets/user@example.com", ":/assets/stylesheet.qss",
             ":/icons/appicon.icns", ":/images/logo.png"}) {
        EXPECT_FALSE(QFile::exists(path)) << path;
    }
}

TEST(Resources, TheSpinnerAnimationsPlayAtTheirFrameCountDelayAndLooping)
{
    struct Case {
        const char* path;
        int frames;
        int delay_ms;
    };
    for (const Case c : {Case{":/images/spinner.gif", 165, 30}, Case{":/images/spinner_std.gif", 16, 50}}) {
        SCOPED_TRACE(c.path);
        // QMovie supplies the frame count and the looping, while the reader below supplies the
        // delay of each single frame.
        QMovie movie(c.path);
        ASSERT_TRUE(movie.isValid());
        EXPECT_EQ(movie.frameCount(), c.frames);
        // -1: the animation repeats forever.
        EXPECT_EQ(movie.loopCount(), -1);

        QImageReader reader(c.path);
        EXPECT_EQ(reader.imageCount(), c.frames);
        std::vector<QImage> frames;
        while (reader.canRead()) {
            frames.push_back(reader.read());
            // The delay belongs to the frame just read, and the message counts from 1. One round
            // takes 165 * 30 = 4950 ms for the first spinner and 16 * 50 = 800 ms for the second.
            EXPECT_EQ(reader.nextImageDelay(), c.delay_ms) << "frame " << frames.size();
        }
        // Reading stops early at a frame that cannot be read. Being fatal, this check also guards
        // front() and the middle index below against an empty list.
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(c.frames));
        // The head moves: the first and the middle frame differ, and every frame is whole.
        EXPECT_NE(frames.front(), frames[frames.size() / 2]);
        for (const QImage& frame : frames) {
            EXPECT_FALSE(frame.isNull());
        }
    }
}

} // namespace
