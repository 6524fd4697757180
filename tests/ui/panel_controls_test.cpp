/*
 * Checks the controls of the tool panel one by one, without a store: the slider and its text
 * field, the line edit that locks itself after editing, and the collapsible panel with its header.
 * The tests mostly call the handlers directly and then read values, geometry, style properties and
 * signals, so only the focus test needs the event loop. The slider's pixel positions depend on its
 * width, so a test that reads them resizes the widget first.
 */
#include "ui/slider.h"
#include "ui/text_edit.h"
#include "ui/tool_panel.h"

#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using velgrane::ui::Slider;
using velgrane::ui::SliderTextInput;
using velgrane::ui::TextEdit;
using velgrane::ui::Tool;
using velgrane::ui::ToolHeader;

TEST(PanelSlider, PositionsRunFromZeroToTheTrackLengthAndClampBeyond)
{
    // The arguments are minimum, maximum and default. With 200 pixels for a range of 4, the value
    // 1 lies at (1 + 1) / 4 * 200 = 100.
    Slider slider(-1.0f, 3.0f, 0.5f);
    slider.resize(216, 30);
    ASSERT_EQ(slider.track_length(), 200);
    EXPECT_FLOAT_EQ(slider.value_to_position(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(slider.value_to_position(3.0f), 200.0f);
    EXPECT_FLOAT_EQ(slider.value_to_position(1.0f), 100.0f);
    EXPECT_FLOAT_EQ(slider.value_to_position(-7.0f), 0.0f);
    EXPECT_FLOAT_EQ(slider.value_to_position(9.0f), 200.0f);
}

TEST(PanelSlider, AnEmptyRangeMapsEveryValueToZero)
{
    // With minimum equal to maximum the usual formula would divide by zero. Every value has to map
    // to 0 instead, and setting 4 is clamped to 2.
    Slider slider(2.0f, 2.0f, 2.0f);
    slider.resize(216, 30);
    for (float v : {-5.0f, 2.0f, 8.0f}) {
        EXPECT_EQ(slider.value_to_position(v), 0.0f) << v;
    }
    slider.set_value(4.0f);
    EXPECT_EQ(slider.value(), 2.0f);
    EXPECT_EQ(slider.handle_widget()->x(), slider.margin_width() - slider.handle_widget()->width() / 2);
}

TEST(PanelSlider, HandleAndFillFollowTheValue)
{
    Slider slider(-1.0f, 3.0f, 0.5f);
    slider.resize(216, 30);
    slider.set_value(2.0f);
    const QWidget* handle = slider.handle_widget();
    // Positions count from the start of the track, so the margin is added to get widget
    // coordinates: (2 + 1) / 4 * 200 = 150, plus the margin.
    const float expected_centre = slider.value_to_position(2.0f) + static_cast<float>(slider.margin_width());
    // Halving the width as an integer can cost up to a pixel, hence the tolerance. The 15 below is
    // half the slider's height.
    EXPECT_NEAR(handle->x() + handle->width() / 2, expected_centre, 1.0);
    EXPECT_NEAR(handle->y() + handle->height() / 2, 15, 1.0);
    // The fill runs from the origin (value 0) to the handle.
    const float origin = slider.value_to_position(0.0f) + static_cast<float>(slider.margin_width());
    EXPECT_EQ(slider.fill_widget()->x(), static_cast<int>(origin));
    // The origin lies at 50 on the track and the handle at 150, so the fill is 100 wide.
    EXPECT_EQ(slider.fill_widget()->width(), static_cast<int>(expected_centre - origin));
    // Left of the origin the fill turns round: it now starts at the handle, which stands at the
    // very start of the track.
    slider.set_value(-1.0f);
    EXPECT_EQ(slider.fill_widget()->x(), slider.margin_width());
    // The default marker shows only where the default is not the origin.
    EXPECT_FALSE(slider.default_marker()->isHidden());
    Slider at_origin(-1.0f, 3.0f, 0.0f);
    at_origin.resize(216, 30);
    EXPECT_TRUE(at_origin.default_marker()->isHidden());
}

TEST(PanelSlider, TextThatIsNoNumberReadsAsZeroWithinTheRange)
{
    // The text reads as 0, which lies below this range and is raised to 1. In the second range,
    // from -1 to 5, the 0 is kept. Neither case falls back to the default of 2.
    SliderTextInput above(1.0f, 5.0f, 2.0f);
    above.resize(300, 30);
    above.field()->setText("abc");
    above.handleEditChange();
    EXPECT_EQ(above.slider()->value(), 1.0f);

    SliderTextInput around(-1.0f, 5.0f, 2.0f);
    around.field()->setText("abc");
    around.handleEditChange();
    EXPECT_EQ(around.slider()->value(), 0.0f);
}

TEST(PanelSlider, ARepeatedMoveReportsNoChange)
{
    SliderTextInput input(0.0f, 10.0f, 2.0f);
    input.resize(300, 30);
    QSignalSpy spy(&input, &SliderTextInput::valueAction);
    input.slider()->set_value(4.0f);
    // The first argument of the signal tells whether the value changed since the last report, the
    // second whether the move has ended. The first call reports 4 as new; the second finds the
    // same value and still emits, but with false.
    input.handleSliderMoved();
    input.handleSliderMoved();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(spy.at(0).at(1).toBool());
    EXPECT_FALSE(spy.at(1).at(0).toBool());
    EXPECT_EQ(input.field()->text(), "4.00");
    // This is the third emission, at index 2, and the only one that marks the end of the move.
    input.handleSliderReleased();
    EXPECT_TRUE(spy.at(2).at(1).toBool());
}

TEST(PanelTextEdit, EndingEditingWithoutFocusDoesNothing)
{
    TextEdit edit;
    QSignalSpy spy(&edit, &TextEdit::textEditedByEnterKey);
    // The edit was never shown and so has no focus. The handler must leave at once, without
    // emitting, locking or restyling.
    edit.handle_RemoveFocus_Command();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(edit.isReadOnly());
    EXPECT_TRUE(edit.styleSheet().isEmpty());
}

TEST(PanelTextEdit, EndingEditingWithFocusEmitsAndLocks)
{
    TextEdit edit;
    edit.setText("value");
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    QCoreApplication::processEvents();
    // Focus needs an active window, which some platforms do not grant to a test. Without it the
    // handler would take the path of the test above.
    if (!edit.hasFocus()) {
        GTEST_SKIP() << "the platform gives no keyboard focus";
    }
    // Selected on purpose, so that the check for no selection below proves that the handler clears
    // it.
    edit.selectAll();
    QSignalSpy spy(&edit, &TextEdit::textEditedByEnterKey);
    edit.handle_RemoveFocus_Command();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_FALSE(edit.hasSelectedText());
    EXPECT_FALSE(edit.is_editing());
    EXPECT_EQ(edit.styleSheet(), "QLineEdit {border-width: 0px;}");
}

TEST(PanelTool, TheHeaderCollapsesAndExpandsThePanel)
{
    auto* body = new QWidget;
    body->setFixedHeight(120);
    Tool tool(QStringLiteral("Grain"), 3, body);
    // 120 for the body plus 40 for the header. Collapsed, only the 40 remain.
    EXPECT_EQ(tool.height(), 160);
    EXPECT_EQ(tool.header()->property("class").toString(), "toolHeadExpanded");
    QSignalSpy clicks(tool.header(), &ToolHeader::clicked);
    // The press alone, with no release after it, has to trigger the click. sendEvent delivers it
    // before returning, so no pump is needed.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tool.header(), &press);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_FALSE(tool.is_expanded());
    EXPECT_EQ(tool.height(), 40);
    EXPECT_EQ(tool.header()->property("class").toString(), "toolHeadCollapsed");
    tool.handleHeaderClicked();
    EXPECT_EQ(tool.height(), 160);
}

TEST(PanelTool, AnInvalidCornerTypeKeepsTheLook)
{
    // With an unknown corner type the property is never set and so reads as an invalid variant,
    // unlike the default header below.
    ToolHeader header(QStringLiteral("x"), 7);
    EXPECT_FALSE(header.property("class").isValid());
    ToolHeader fine;
    EXPECT_EQ(fine.property("class").toString(), "toolHeadExpanded");
    // Children sit at their columns, centred in the 40 high bar.
    const auto children = fine.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 4);
    // The indices rely on the order of the header's children, so adding a child ahead of these
    // shifts them.
    EXPECT_EQ(children[0]->pos(), QPoint(15, 15));
    EXPECT_EQ(children[2]->pos(), QPoint(205, 10));
    EXPECT_EQ(children[3]->pos(), QPoint(175, 9));
}

} // namespace
