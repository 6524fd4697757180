/*
 * Checks the shared widgets against a live Application: the waiting indicator and its fades, the
 * alert box, the image buttons, the layered layout, the focus watcher and the class styles. The
 * timed cases call a widget, then turn the event loop with pump_until or pump_for, because
 * animations advance only while events are processed. Panel gives the spinner cases access to
 * AppWidget's transitions and two buttons to fade or lock. Expected sizes, margins and style texts
 * are compared exactly, so a change of look has to be made here as well.
 */
#include "tests/ui/ui_environment.h"
#include "ui/alert_box.h"
#include "ui/app_widget.h"
#include "ui/fade_animation.h"
#include "ui/focus_watcher.h"
#include "ui/image_button.h"
#include "ui/logo_button.h"
#include "ui/style_constants.h"
#include "ui/widget_layer.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace ui_test;

// A panel that places the indicator, as the control panel does, and opens the transitions.
class Panel : public AppWidget {
public:
    // The layout makes the buttons children of the panel although they are members. That is sound
    // because members are destroyed before the QWidget base and take themselves off its child
    // list, so nothing is deleted twice.
    Panel() : AppWidget("container", "", nullptr)
    {
        auto* row = new QHBoxLayout(this);
        row->addWidget(&button);
        row->addWidget(&other);
        row->addWidget(&spinner);
        // Hidden before the panel is shown, so the indicator becomes visible only through
        // spinner_start. The panel itself must be shown, since isVisible() is false for a child of
        // a hidden parent.
        spinner.hide();
        show();
    }
    using AppWidget::spinner_start;
    using AppWidget::spinner_stop;
    Spinner& indicator() { return spinner; }

    QPushButton button{"Start Bench"};
    QPushButton other{"Close"};
};

TEST(Spinner, TheKitIndicatorShowsItsMovieAtThirtyPixelsRightOfCentre)
{
    Panel panel;
    Spinner& s = panel.indicator();
    EXPECT_EQ(s.minimumSize(), QSize(207, 30));
    EXPECT_EQ(s.maximumSize(), QSize(207, 30));
    ASSERT_NE(s.movie(), nullptr);
    EXPECT_EQ(s.movie()->scaledSize(), QSize(30, 30));
    EXPECT_EQ(s.movie()->fileName(), ":/images/spinner.gif");
    // trunc(207 / 2 + 30 / 2)
    EXPECT_EQ(s.contentsMargins().left(), 118);
    EXPECT_TRUE(s.testAttribute(Qt::WA_NoSystemBackground));
    EXPECT_NE(s.state(), QMovie::Running);
}

// Runs the same cycle with and without a faded widget. The widgets in the list must stay disabled
// until the closing fades end: between 580 and 1000 ms after the stop with a widget, between 280
// and 700 ms without one.
TEST(Spinner, StartAndStopFadeTheIndicatorAndReleaseTheWidgetsWhenTheFadesEnd)
{
    struct Case {
        const char* name;
        bool with_widget;
        std::chrono::milliseconds release;
    };
    for (const Case c : {Case{"with a widget", true, 600ms}, Case{"without", false, 300ms}}) {
        SCOPED_TRACE(c.name);
        Panel panel;
        QWidget* faded = c.with_widget ? &panel.button : nullptr;
        panel.spinner_start(faded, {&panel.other});
        EXPECT_EQ(panel.indicator().state(), QMovie::Running);
        EXPECT_TRUE(panel.indicator().isVisible());
        EXPECT_FALSE(panel.other.isEnabled());
        // Longer than the longest release time, so the stop is timed from a settled state and not
        // from the middle of a fade.
        pump_for(650ms);

        // Taken before the call, so the time spent inside spinner_stop counts as well.
        const auto stopped = std::chrono::steady_clock::now();
        panel.spinner_stop(faded, {&panel.other});
        EXPECT_NE(panel.indicator().state(), QMovie::Running);
        // The indicator's movie stops at once, but the release waits for the fade.
        EXPECT_FALSE(panel.other.isEnabled());
        ASSERT_TRUE(pump_until([&] { return panel.other.isEnabled(); }, 3s));
        const auto took = std::chrono::steady_clock::now() - stopped;
        EXPECT_GE(took, c.release - 20ms);
        EXPECT_LT(took, c.release + 400ms);
        EXPECT_FALSE(panel.indicator().isVisible());
        if (c.with_widget) {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(panel.button.graphicsEffect());
            ASSERT_NE(effect, nullptr);
            EXPECT_DOUBLE_EQ(effect->opacity(), 1.0);
        }
    }
}

TEST(Spinner, ASecondStartOrStopChangesNothing)
{
    Panel panel;
    panel.spinner_start(nullptr, {&panel.other});
    // Ignored while running: its widget list is not touched.
    panel.spinner_start(nullptr, {&panel.button});
    EXPECT_TRUE(panel.button.isEnabled());
    panel.spinner_stop(nullptr, {&panel.other});
    ASSERT_TRUE(pump_until([&] { return panel.other.isEnabled(); }, 2s));
    // Disabled by hand after the release: if the second stop did anything, it would enable the
    // button again within the 400 ms that follow.
    panel.other.setEnabled(false);
    panel.spinner_stop(nullptr, {&panel.other});
    pump_for(400ms);
    EXPECT_FALSE(panel.other.isEnabled());
}

// Starts and stops without turning the event loop, so the fades are still pending when the panel
// goes. Each QPointer becomes null when its animation is deleted, which shows that none outlives
// the panel.
TEST(Spinner, AWidgetDestroyedDuringItsFadesTakesThemAlong)
{
    std::vector<QPointer<QAbstractAnimation>> fades;
    {
        Panel panel;
        panel.spinner_start(&panel.button, {&panel.other});
        panel.spinner_stop(&panel.button, {&panel.other});
        // Only direct children are taken, as these are the animations the panel's own destructor
        // deletes.
        for (auto* fade : panel.findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly)) {
            fades.emplace_back(fade);
        }
        // With no fades collected, the loop below would pass without checking anything.
        ASSERT_FALSE(fades.empty());
    }
    for (const auto& fade : fades) {
        EXPECT_TRUE(fade.isNull());
    }
}

// The stop comes 50 ms after the start, while the button is still fading in. The widgets must be
// released all the same, and the button must end fully opaque, not at some value between.
TEST(Spinner, AStopDuringTheFadeInStillReleasesTheWidgets)
{
    Panel panel;
    panel.spinner_start(&panel.button, {&panel.other});
    pump_for(50ms);
    panel.spinner_stop(&panel.button, {&panel.other});
    ASSERT_TRUE(pump_until([&] { return panel.other.isEnabled(); }, 2s));
    EXPECT_FALSE(panel.indicator().isVisible());
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(panel.button.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 1.0);
}

TEST(FadeAnimation, IsAnUnstartedOutBackFadeOfANewEffect)
{
    QWidget parent;
    QWidget target(&parent);
    QPropertyAnimation* animation = make_fade_animation(&target, 300, &parent, 0.0f, 1.0f);
    // Declared after both widgets, so the animation is deleted before them. A QObject deleted this
    // way leaves its parent's child list, so the parent does not delete it again.
    std::unique_ptr<QPropertyAnimation> owned(animation);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(target.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(animation->targetObject(), effect);
    // The effect belongs to the parent passed in, not to the widget it is applied to.
    EXPECT_EQ(effect->parent(), &parent);
    EXPECT_EQ(animation->propertyName(), "opacity");
    EXPECT_EQ(animation->duration(), 300);
    EXPECT_EQ(animation->startValue(), QVariant(0.0f));
    EXPECT_EQ(animation->endValue(), QVariant(1.0f));
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::OutBack);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
}

TEST(AlertBox, ShowsAtFiveHundredByTwoHundredTwentyWhateverItsText)
{
    Panel panel;
    QSize shown;
    QString title;
    QString text;
    // show_error blocks in the box's own event loop, so the timer has to be set beforehand. It
    // fires inside that loop, notes what is shown and clicks Close to let the call return.
    QTimer::singleShot(200ms, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            shown = box->size();
            title = box->text();
            text = box->informativeText();
            box->button(QMessageBox::Close)->click();
        }
    });
    // One unbroken run of 2000 characters and 41 newlines press on the width and the height
    // together.
    panel.show_error(std::string(2000, 'x') + "\n" + std::string(40, '\n'), "Something goes wrong...");
    EXPECT_EQ(shown, QSize(500, 220));
    EXPECT_EQ(title, "Something goes wrong...");
    EXPECT_TRUE(text.startsWith("xxx"));
}

TEST(LogoButton, ShowsItsResourceImageAtAFixedSizeAndTakesNoClicks)
{
    LogoButton button("no-such-image", QSize(207, 50));
    EXPECT_EQ(button.minimumSize(), QSize(207, 50));
    EXPECT_EQ(button.maximumSize(), QSize(207, 50));
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.property("image"), QVariant(true));
    // Setting an image replaces the whole sheet, so nothing of the first name remains.
    button.set_image("widget-logo", QSize(207, 50));
    EXPECT_EQ(button.styleSheet(), "*{border-image: url(:/images/widget-logo.png) 0 0 0 0 stretch stretch;} ");
    EXPECT_EQ(button.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

// Compares only the text of the sheet, so the three image files need not exist. The
// :hover:!pressed selector keeps the hover picture from covering the pressed one.
TEST(ImageButton, IsDrawnFromThreeImagesBesideTheProgram)
{
    ImageButton button("play", QSize(44, 44));
    const QString base = QCoreApplication::applicationDirPath() + "/play";
    EXPECT_EQ(button.styleSheet(), "*{border-image: url(" + base + "-normal.png) 0 0 0 0 stretch;} :pressed{border-image: url(" + base
            + "-pressed.png) 0 0 0 0 stretch;}:hover:!pressed{border-image: url(" + base + "-hover.png) 0 0 0 0 stretch;}");
    EXPECT_EQ(button.minimumSize(), QSize(44, 44));
    EXPECT_EQ(button.maximumSize(), QSize(44, 44));
    EXPECT_EQ(button.property("image"), QVariant(true));
    EXPECT_TRUE(button.text().isEmpty());
}

TEST(WidgetLayer, PutsTheLogoAboveTheContentGrid)
{
    WidgetLayer layer("container", "", nullptr);
    layer.set_logo("widget-logo");
    auto* outer = qobject_cast<QVBoxLayout*>(layer.layout());
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->count(), 4);
    auto* header = qobject_cast<QGridLayout*>(outer->itemAt(0)->layout());
    auto* content = qobject_cast<QGridLayout*>(outer->itemAt(2)->layout());
    ASSERT_NE(header, nullptr);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(header->contentsMargins(), QMargins(50, 25, 50, 10));
    EXPECT_EQ(content->contentsMargins(), QMargins(40, 20, 40, 0));
    // Spare height is shared 50 to 1 between the content and the last item, which keeps the
    // content near the full height.
    EXPECT_EQ(outer->stretch(2), 50);
    EXPECT_EQ(outer->stretch(3), 1);
    auto* logo = dynamic_cast<LogoButton*>(header->itemAtPosition(0, 0)->widget());
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->styleSheet().contains(":/images/widget-logo.png"));
}

TEST(FocusWatcher, ReportsFocusInAndOutAndLetsTheEventsThrough)
{
    QWidget window;
    auto* first = new QPushButton("a", &window);
    auto* second = new QPushButton("b", &window);
    new QHBoxLayout(&window);
    window.layout()->addWidget(first);
    window.layout()->addWidget(second);
    // Watches the first button only, so moving the focus to the second gives one signal, for the
    // loss. Two signals are expected in all: true, then false.
    FocusWatcher watcher(first);
    QSignalSpy spy(&watcher, &FocusWatcher::focusChanged);
    window.show();
    // Qt delivers focus events only within the active window, so without this the waits below
    // could run out.
    QApplication::setActiveWindow(&window);
    first->setFocus();
    pump_until([&] { return first->hasFocus(); }, 1s);
    second->setFocus();
    pump_until([&] { return second->hasFocus(); }, 1s);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0), QVariant(true));
    EXPECT_EQ(spy.at(1).at(0), QVariant(false));

    // A watcher without a target must be constructible and stay silent while focus moves
    // elsewhere.
    FocusWatcher orphan(nullptr);
    QSignalSpy none(&orphan, &FocusWatcher::focusChanged);
    first->setFocus();
    pump_for(50ms);
    EXPECT_EQ(none.count(), 0);
}

TEST(SetClassStyle, ReplacesTheClassAndTheWholeSheet)
{
    QWidget widget;
    velgrane::ui::set_class_style(&widget, "toolHeadExpanded", velgrane::ui::tool_header_style_sheets[0]);
    velgrane::ui::set_class_style(&widget, "toolHeadCollapsed", velgrane::ui::tool_header_style_sheets[3]);
    EXPECT_EQ(widget.property("class"), QVariant(QString("toolHeadCollapsed")));
    // Equality with the second sheet alone shows that the first was dropped and not added to.
    EXPECT_EQ(widget.styleSheet(), velgrane::ui::tool_header_style_sheets[3]);
    // Corner type 3 rounds all four corners when collapsed, the top two when expanded.
    EXPECT_TRUE(velgrane::ui::tool_header_style_sheets[3].contains(
        ".toolHeadCollapsed { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(69, 69, 69), stop: 1 rgb(56, 56, 56)); "
        "border-top-left-radius: 7px; border-top-right-radius: 7px; border-bottom-left-radius: 7px; border-bottom-right-radius: 7px; }"));
}

} // namespace
