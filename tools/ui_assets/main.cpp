// Writes every file of the interface's Qt resources into one folder:
//   velgrane_gen_ui_assets <folder>
// icons/, images/, css/ and assets/ below it, as the resource paths name them.

#include "tools/ui_assets/drawings.h"
#include "tools/ui_assets/gif_writer.h"
#include "tools/ui_assets/style_sheet.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

using namespace velgrane::ui_assets;

// Set once by main before generate() runs; target() puts it in front of each relative path.
QString folder_root;

// Maps a resource path to a file path below folder_root and creates the folders on the way.
// Folders that already exist count as success, so the tool can run again over its own output.
QString target(const QString& relative)
{
    const QString path = folder_root + "/" + relative;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw std::runtime_error("cannot create the folder of " + path.toStdString());
    }
    return path;
}

// QSaveFile writes to a temporary file and replaces the target only in commit(). If opening or
// encoding fails, commit() is not reached and an older file stays as it was.
void save_png(const QString& relative, const QImage& image)
{
    QSaveFile file(target(relative));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
    }
}

// Writes the bytes as they are, without newline translation. A short write counts as a failure and
// is not committed.
void save_text(const QString& relative, const std::string& text)
{
    QSaveFile file(target(relative));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())
        || !file.commit()) {
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
    }
}

// Runs until the first exception; files written before it stay in the folder. The names must match
// the URLs used in the style sheet.
void generate()
{
    save_png("icons/appicon.png", application_icon(1024));
    save_png("icons/logo.png", product_logo(621, 150));
    save_png("images/widget-logo.png", product_logo(414, 100));
    save_png("images/ArrowDown.png", drop_down_arrow(30, false));
    save_png("images/ArrowDownHover.png", drop_down_arrow(30, true));
    for (const bool checked : {true, false}) {
        for (const QString state : {"Normal", "Hover", "Pressed", "Focus", "Disabled"}) {
            // Gives names such as images/btnSelectCheckedHover.png. At 160 x 72 the picture is
            // twice the 80 x 36 the sheet gives the indicator.
            save_png(QString("images/btnSelect%1%2.png").arg(checked ? "Checked" : "Unchecked", state),
                select_indicator(160, 72, checked, state));
        }
    }
    // 165 frames of 30 ms, three turns per cycle; 16 frames of 50 ms, one turn.
    write_gif(target("images/spinner.gif").toStdString(), spinner_animation(256, 165, 3, 12, 3));
    // 16 frames of 5 hundredths make one turn in 0.8 s. The animation above takes 165 x 3 = 495
    // hundredths for three turns, so 55 frames and 1.65 s each.
    write_gif(target("images/spinner_std.gif").toStdString(), spinner_animation(200, 16, 5, 8, 1));
    save_text("css/stylesheet.qss", application_style_sheet());
    save_text("assets/about.html", about_page());
}

} // namespace

// Exits with 0 on success, 1 when generating fails and 2 on wrong usage.
int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: velgrane_gen_ui_assets <folder>\n");
        return 2;
    }
    // Text is drawn with the installed fonts; no display is needed for that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is shown the program name only, so it does not try to parse the folder argument. It keeps
    // a reference to this variable, which must therefore outlive app.
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    folder_root = QString::fromLocal8Bit(argv[1]);
    try {
        generate();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velgrane_gen_ui_assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
