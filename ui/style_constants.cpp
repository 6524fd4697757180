/*
 * Assembles style sheets as strings and puts them on widgets together with the class name their
 * rules select. Small builders turn corner radii, image names and sizes into rules by filling
 * numbered markers; the exported constants are built from them once, during static initialisation.
 * That follows the order of definition here but has no fixed order against other source files, so
 * the constants must not be read from another file's static initialisers.
 */
#include "ui/style_constants.h"

#include <QVariant>
#include <QWidget>

namespace velgrane::ui {

namespace {

// Braced lists fill these in order, left before right and top before bottom, which is not the
// clockwise order of CSS: {0, 0, 7, 7} rounds the bottom corners.
struct Radii {
    int top_left, top_right, bottom_left, bottom_right;
};

QString radii(Radii r)
{
    return QStringLiteral("border-top-left-radius: %1px; border-top-right-radius: %2px; "
                          "border-bottom-left-radius: %3px; border-bottom-right-radius: %4px;")
        .arg(r.top_left)
        .arg(r.top_right)
        .arg(r.bottom_left)
        .arg(r.bottom_right);
}

// Defined above the header sheets because their initialisers read it; below them it would be used
// before it is constructed.
const QString header_gradient =
    QStringLiteral("background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(69, 69, 69), stop: 1 rgb(56, 56, 56));");

QString tool_header_sheet(Radii expanded, Radii collapsed)
{
    return QStringLiteral(".toolHeadExpanded { %1 %2 }\n"
                          "QLabel { color: rgb(226, 226, 226); font-size: 13px; font-weight: bold; }\n"
                          ".toolHeadCollapsed { %1 %3 }\n"
                          "QLabel { color: rgb(226, 226, 226); font-size: 13px; }\n")
        .arg(header_gradient, radii(expanded), radii(collapsed));
}

QString tool_body_sheet(Radii r)
{
    return QStringLiteral(".toolbody { background-color: rgb(50, 50, 50); %1 }\n"
                          "QLabel,QCheckBox { font-size: 12px; color: rgb(147, 147, 147); }\n")
        .arg(radii(r));
}

// Image buttons of the library: one rule per state suffix of ":/icons/controls/<name>".
QString image_button_rules(const char* name, int side)
{
    const QString base = QStringLiteral(":/icons/controls/") + QLatin1String(name);
    // For undoButton, the hover rule names :/icons/controls/undoButtonHover.png. Each arg call
    // replaces every occurrence of the lowest marker left, so name, side and base must come in
    // that order. Among rules of equal weight the later wins, so a checked button keeps its On
    // image while it is pressed.
    return QStringLiteral(".%1 { min-width: %2px; max-width: %2px; min-height: %2px; max-height: %2px; "
                          "border-image: url(%3.png); }\n"
                          ".%1:hover { border-image: url(%3Hover.png); }\n"
                          ".%1:pressed { border-image: url(%3Active.png); }\n"
                          ".%1:disabled { border-image: url(%3Disabled.png); }\n"
                          ".%1:checked { border-image: url(%3On.png); }\n"
                          ".%1:checked:hover { border-image: url(%3OnHover.png); }\n")
        .arg(QLatin1String(name))
        .arg(side)
        .arg(base);
}

QString kit_sheet()
{
    QString sheet = QStringLiteral(
        "* { outline: 0px; color: rgb(235, 235, 235); font-family: \"Roboto-Bold\"; }\n"
        ".mainWindow, .majorDialog { background-color: rgb(34, 34, 34); }\n"
        ".dialog { background-color: rgb(60, 60, 60); }\n"
        ".toolbarPanel { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(72, 72, 72), stop: 1 rgb(52, 52, 52)); }\n"
        ".blue { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(86, 132, 196), stop: 1 rgb(58, 98, 158)); }\n"
        "QMessageBox { background-color: rgb(60, 60, 60); }\n"
        "QPushButton { min-width: 110px; min-height: 30px; border-radius: 7px; "
        "background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(96, 96, 96), stop: 1 rgb(74, 74, 74)); }\n"
        "QToolTip { color: rgb(235, 235, 235); background-color: rgb(40, 40, 40); border: 1px solid rgb(90, 90, 90); }\n"
        "QLineEdit, QTextEdit { background-color: rgb(40, 40, 40); border: 1px solid rgb(30, 30, 30); border-radius: 3px; }\n"
        "QMenu, QListView, QComboBox { background-color: rgb(48, 48, 48); border: 1px solid rgb(30, 30, 30); }\n"
        "QCheckBox::indicator { width: 18px; height: 18px; }\n"
        ".panelCheckBox::indicator:checked { image: url(:/icons/controls/panelCheckBoxOn.png); }\n"
        ".panelCheckBox::indicator:unchecked { image: url(:/icons/controls/panelCheckBoxOff.png); }\n"
        ".likeButtonCheckBox::indicator:checked { image: url(:/icons/controls/likeButtonOn.png); }\n"
        ".likeButtonCheckBox::indicator:unchecked { image: url(:/icons/controls/likeButtonOff.png); }\n"
        ".topShadow { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgba(0, 0, 0, 120), stop: 1 rgba(0, 0, 0, 0)); }\n"
        ".bottomShadow { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgba(0, 0, 0, 0), stop: 1 rgba(0, 0, 0, 120)); }\n");
    for (const char* side : {"Left", "Middle", "Right"}) {
        sheet += QStringLiteral(".rowButtonsSelector%1On { background-color: rgb(86, 132, 196); }\n"
                                ".rowButtonsSelector%1Off { background-color: rgb(74, 74, 74); }\n")
                     .arg(QLatin1String(side));
    }
    // A class selector outranks the QPushButton rule above, so a push button with one of these
    // classes is 44 by 44 px and not at least 110 by 30.
    for (const char* name : {"showHidePanelButton", "prefsButton", "undoButton", "redoButton", "resetAllButton",
             "lastSettingsButton", "waveFormButton", "zoomFitButton", "zoom11Button", "zoomModeButton"}) {
        sheet += image_button_rules(name, 44);
    }
    for (const char* name : {"resetButton", "likeButton", "deleteButton", "addButton", "importButton", "exportButton"}) {
        sheet += image_button_rules(name, 22);
    }
    return sheet;
}

} // namespace

// Chosen by position: 0 rounds the top, 1 nothing, 2 the bottom when collapsed, 3 the top when
// expanded and all four corners when collapsed. No expanded header has a rounded bottom.
const std::array<QString, 4> tool_header_style_sheets = {
    tool_header_sheet({7, 7, 0, 0}, {7, 7, 0, 0}),
    tool_header_sheet({0, 0, 0, 0}, {0, 0, 0, 0}),
    tool_header_sheet({0, 0, 0, 0}, {0, 0, 7, 7}),
    tool_header_sheet({7, 7, 0, 0}, {7, 7, 7, 7}),
};

// The positions do not match those of the header array: 0 is square here, 1 rounds the top, 2 the
// bottom and 3 all corners.
const std::array<QString, 4> tool_body_style_sheets = {
    tool_body_sheet({0, 0, 0, 0}),
    tool_body_sheet({7, 7, 0, 0}),
    tool_body_sheet({0, 0, 7, 7}),
    tool_body_sheet({7, 7, 7, 7}),
};

const QString settings_panel_style_sheet =
    QStringLiteral(".settingsPanel { background-color: rgb(200, 200, 200); border: 1px; border-radius: 15px; }\n");

const QString kit_style_sheet = kit_sheet();

void set_class_style(QWidget* widget, const QString& class_name, const QString& style_sheet)
{
    // The property comes first because setting the sheet makes the style match its rules, and a
    // later change of the property alone would not restyle the widget. A sheet the widget had
    // before is replaced.
    widget->setProperty("class", class_name);
    widget->setStyleSheet(style_sheet);
}

} // namespace velgrane::ui
