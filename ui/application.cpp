/*
 * Sets up the look of the whole application once, in the constructor. The style sheet is chosen by
 * the primary screen's pixel ratio; if none can be read, the Fusion style, a dark palette and a
 * small tool tip rule take its place. The run loop is created after the QApplication base and
 * released before it.
 */
#include "ui/application.h"

#include "ui/style_sheet_paths.h"
#include "ui/ui_run_loop.h"

#include <QIcon>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>

// argc is taken by reference because QApplication keeps that reference, so the caller's variable
// must outlive this object.
Application::Application(int& argc, char** argv, const std::string& display_name, const std::string& extra)
    : QApplication(argc, argv)
    , extra_(extra)
    , run_loop_(std::make_unique<velgrane::benchmark::UiRunLoop>())
{
    setApplicationDisplayName(QString::fromStdString(display_name));

    // Without a screen there is nothing to scale for: the plain sheet.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;

    // An empty result means no sheet was read and selects the fallback; the dark palette is not
    // applied alongside a sheet.
    if (const auto sheet = velgrane::benchmark::read_style_sheet(ratio)) {
        setStyleSheet(*sheet);
    } else {
        setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        set_dark_palette();
        setStyleSheet(QStringLiteral("QToolTip { color: #ffffff; background-color: #2a82da; border: 1px solid white; }"));
    }

    QIcon icon(QStringLiteral(":/icons/appicon.png"));
    if (icon.isNull()) {
        icon = QIcon(QStringLiteral(":/icons/appicon.icns"));
    }
    if (!icon.isNull()) {
        setWindowIcon(icon);
    }
}

Application::~Application()
{
    run_loop_.reset();
}

void Application::set_dark_palette()
{
    QPalette palette;
    const QColor dark(53, 53, 53);
    const QColor light(227, 227, 227);
    palette.setColor(QPalette::Base, QColor(43, 43, 43));
    palette.setColor(QPalette::Window, dark);
    palette.setColor(QPalette::WindowText, light);
    palette.setColor(QPalette::AlternateBase, dark);
    palette.setColor(QPalette::ToolTipBase, light);
    palette.setColor(QPalette::ToolTipText, light);
    palette.setColor(QPalette::Text, light);
    palette.setColor(QPalette::Button, dark);
    palette.setColor(QPalette::ButtonText, light);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(42, 130, 218));
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    // The calls above set a role for all colour groups at once, so this one for the inactive group
    // has to come after them or it would be overwritten.
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, dark);
    QApplication::setPalette(palette);
}
