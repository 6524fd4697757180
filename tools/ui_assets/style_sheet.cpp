/*
 * Supplies the two text resources as strings: the Qt style sheet and the about page. The page is
 * one fixed literal. The sheet is a fixed literal with generated rules added at its end, one for
 * each radio button state that has its own picture. Both functions take no input and share no
 * state, so the result is the same on every call. The picture URLs in the sheet must agree with
 * the file names the generator writes, because a wrong name shows up only when the widget is
 * drawn.
 */
#include "tools/ui_assets/style_sheet.h"

namespace velgrane::ui_assets {

// The application's look, rule by rule. Declarations that Qt does not honour (an indicator
// image of "null", opacity outside tool tips) are kept: they are part of the sheet as designed
// and do nothing.
std::string application_style_sheet()
{
    // Between rules of equal weight Qt lets the later one win, so the order below matters. QMenu
    // takes its 3px radius from the group near the top and its #282828 background from its own
    // later rule; a selected tab under the pointer keeps the selected background because that rule
    // follows the hover rule. Selectors such as [accented=true] test dynamic properties, and a
    // widget must be polished again if the property changes after it was styled. Push buttons get
    // round ends because 28px of height plus 2px of padding above and below is 32px, twice the
    // 16px radius.
    std::string sheet = R"qss(QWidget {
    background: #282828;
    color: #A2A2A2;
    border-style: none;
    selection-color: white;
    selection-background-color: #525252;
    outline: none;
}

QWidget[class="line"] {
    background-color: #464646;
    height: 1px;
}

LineEdit, QAbstractScrollArea, QMenu {
    background: #1F1F1F;
    border-style: outset;
    border-radius: 3px;
    border-color: rgba(0,0,0,0.5);
}

QComboBox {
    min-width: 8em;
    border-width: 0px;
    border: 1px solid #181818;
    background: #1F1F1F;
}

QComboBox:hover {
    border: 1px solid #282828;
}

QComboBox:on {
    padding-top: 1px;
    padding-left: 1px;
}

QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: top right;
}

QComboBox::drop-down:hover {
    background-color: #181818;
}

QComboBox::down-arrow {
    border-image: url(:/images/ArrowDown.png);
}

QComboBox::down-arrow:hover {
    border-image: url(:/images/ArrowDownHover.png);
}

QComboBox::down-arrow:on {
    top: 1px;
    left: 1px;
}

QLabel {
    color: #A2A2A2;
    font-style: normal;
    font-size: 14px;
    font-weight: normal;
    outline: none;
    background: transparent;
}

QLabel[accented=true] {
    font-style: normal;
    font-weight: 400;
    color: #E7E7E7;
}

QLabel[url=true] {
    font-size: 14px;
}

QLabel[transparent=true] {
    background: transparent;
}

QLabel[request=true] {
    font-size: 18px;
}

QLineEdit {
    padding: 0px 10px 0px 10px;
}

QLineEdit:disabled {
    color: #383838;
    background-color: #28282800;
}

QTextEdit {
    font-family: "Courier";
    font-style: normal;
    font-size: 14px;
    font-weight: normal;
}

QAbstractScrollArea {
    padding: 10px;
}

QPushButton {
    border: solid;
    height: 28px;
    border-radius: 16px;
    border-width: 0.05em;
    border-color: #A2A2A2;
    padding: 2px 15px 2px 15px;
    font-size: 14px;
}

QPushButton:hover {
    color: white;
    border-color: white;
}

QPushButton:pressed {
    background-color: #1F1F1F;
}

QPushButton:disabled {
    color: #828282;
    border-color: #828282;
}

QPushButton[image=true] {
    color: black;
    border-color: black;
    border-style: none;
    border-radius: 0px;
    border-width: 0px;
}

QPushButton[url=true] {
    font-size: 14px;
}

QPushButton:hover[image=true] {
    color: #828282;
    background: #232323;
    border-style: none;
    border-radius: 4px;
    border-width: 1px;
}

QPushButton:disabled[image=true] {
    border-style: none;
    opacity: 0;
    color: rgba(0, 0, 0, 50%);
}

QMenu {
    width: 200px;
    padding: 10px;
    background: #282828;
    selection-background-color: #1F1F1F;
}

QProgressBar {
    color: #373737;
    text-align: center;
    background-color: #1F1F1F;
    padding: 0px;
    height: 20px;
    border: 1px solid rgba(125, 148, 176, 0.3);
    border-radius: 4px;
}

QProgressBar::chunk {
    background: #7D94B0;
    width: 5px;
}

QProgressBar[invert=false] {
    color: #7D94B0;
}

QProgressBar[invert=true] {
    color: #272727;
}

QScrollBar {
    border: 2px solid #282828;
    background: #282828;
    border-radius: 4px;
}

QScrollBar:vertical {
    width: 0px;
}

QScrollBar:horizontal {
    height: 0px;
}

QScrollBar::handle {
    border: 2px;
    border-radius: 4px;
    background: #282828;
}

QScrollBar::handle:hover {
    border: 2px;
    border-radius: 4px;
    background: #373737;
}

QChartView {
    color: #A2A2A2;
    font-style: normal;
    font-size: 11px;
    font-weight: normal;
    outline: none;
    background-color: rgba( 255, 255, 255, 0% );
    background: transparent;
}

QHeaderView::section {
    background: transparent;
    font-size: 14px;
    color: #828282;
    border: transparent;
    height: 48px;
    padding: 4px;
}

QHeaderView::section:vertical {
    width: 24px;
}

QTableWidget {
    gridline-color: #828282;
    font-size: 12pt;
}

QTableWidget QTableCornerButton::section {
    background-color: none;
    background: transparent;
    border: transparent;
}

QStatusBar {
    color: #828282;
    font-size: 14pt;
    min-height: 28px;
    border-top: 1px solid rgba(125, 148, 176, 0.2);
    border-left: none;
    border-right: none;
    border-bottom: none;
    padding-left: 10px;
}

QTabWidget {
    color: rgb(0,0,0);
    background-color: #000000;
}

QTabWidget::pane {
    border-top: 1px solid #383838;
    position: absolute;
    top: -20px;
    margin-top: 20px;
    background: rgba( 0, 0, 0, 0% );
}

QTabWidget::tab-bar {
    alignment: left;
    background: #282828;
    color: #A2A2A2;
}

QTabBar::tab {
    border-top: 1px solid #484848;
    border-left: 1px solid #484848;
    border-right: 1px solid #484848;
    border-bottom: 0px solid #48484800;
    padding: -5px;
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #484848, stop: 1 #484848);
    color: #A2A2A2;
}

QTabBar::tab:first {
    border-top-left-radius: 6px;
    padding: 5px;
    margin-right: 0px;
}

QTabBar::tab:last {
    border-top-right-radius: 6px;
    padding: 5px;
    margin-left: 0px;
}

QTabBar::tab:hover {
    color: #A2A2A2;
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #383838, stop: 1 #383838);
}

QTabBar::tab:selected {
    color: #A2A2A2;
    background: #282828;
}

QRadioButton {
    background-color: transparent;
}

QRadioButton::indicator {
    image: null;
    width: 80px;
    height: 36px;
}
)qss";

    // Pairs the pseudo-states of a rule, written as in a selector and without the leading colon,
    // with the part of the picture's name between btnSelect and .png.
    struct Indicator {
        const char* state;
        const char* image;
    };
    // The order is part of the look. A rule with two states outweighs one with a single state, and
    // among equals the later wins: a checked button that is both hovered and pressed matches two
    // equal rules and shows CheckedPressed. The disabled entry has one state, like the plain
    // checked and unchecked ones, and comes after them, so a disabled button shows
    // UncheckedDisabled whether it is checked or not.
    static constexpr Indicator indicators[] = {
        {"unchecked", "UncheckedNormal"},
        {"unchecked:hover", "UncheckedHover"},
        {"unchecked:pressed", "UncheckedPressed"},
        {"unchecked:focus", "UncheckedFocus"},
        {"checked", "CheckedNormal"},
        {"checked:hover", "CheckedHover"},
        {"checked:focus", "CheckedFocus"},
        {"checked:pressed", "CheckedPressed"},
        {"disabled", "UncheckedDisabled"},
    };
    // These rules follow the plain QRadioButton::indicator rule and are more specific, so they
    // supply the picture while the 80 x 36 size still comes from that rule.
    for (const auto& indicator : indicators) {
        // The first entry starts a rule for QRadioButton::indicator:unchecked with
        // :/images/btnSelectUncheckedNormal.png. A new entry needs a picture of that name among
        // the generated images, or its state has none to show.
        sheet += std::string("\nQRadioButton::indicator:") + indicator.state + " {\n    image: url(:/images/btnSelect"
            + indicator.image + ".png) 0 0 0 0 stretch stretch;\n}\n";
    }
    return sheet;
}

// A complete page with its own head and charset, so it can be read without the application. The
// link carries its colours inline because a Qt style sheet styles widgets and does not reach into
// the text of a document.
std::string about_page()
{
    // The text begins right after the opening delimiter, so the doctype is the first thing in the
    // file. The named delimiter lets quotes stand unescaped inside; only a closing parenthesis
    // followed by html and a quote ends the literal.
    return R"html(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>About Velgrane Benchmark</title>
</head>
<body>
<h3>Velgrane Benchmark 1.0</h3>
<p>Velgrane is a film-emulation plug-in. Its algorithms model film stock, grain, halation, print
and gate in detail, and running them in real time asks for top hardware.</p>
<p>The benchmark renders frames through the complete film pipeline and estimates the peak
performance of your hardware and operating system compared with other users.</p>
<p>Its measurements are a guide when you buy new hardware or upgrade what you have.</p>
<p><a href="https://velgrane.invalid/" style="color: #ACDBF2; font-size: 14pt; outline: none;">velgrane.invalid</a></p>
</body>
</html>
)html";
}

} // namespace velgrane::ui_assets
