/*
 * Drives the upload dialog and the table of published flags against the shared store. A test puts
 * a measurement or a list into the store, lets the Qt loop run, works the widgets and reads what
 * the recorders took from the store's subjects. Edits leave a dialog only after a quiet period, so
 * a check for a push, or for its absence, has to follow a 450 ms pump. The upload button is the
 * exception and pushes within the click.
 */
#include "tests/ui/action_recorder.h"
#include "tests/ui/store_fixture.h"
#include "ui/published_table.h"
#include "ui/upload_widget.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

using namespace ui_test;
using velgrane::benchmark::Hardware;
using velgrane::benchmark::ManageMeasurement;
using velgrane::benchmark::RemoteMeasurementTable;
using velgrane::benchmark::UploadWidget;
using kind = store_t::action_kind;
using status = store_t::action_status;

std::shared_ptr<Hardware> hardware(const std::string& id, const std::string& name, bool published = false)
{
    auto h = std::make_shared<Hardware>();
    h->id = id;
    h->name = name;
    h->is_published = published;
    return h;
}

// The measurement is made current and the recorders subscribe before the dialog is built, because
// the dialog fills itself from the store and anything it pushes while doing so must be seen.
class UploadDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = &store_t::instance();
        store_test_access::set_current(*store, hardware("local-1", "My Card"));
        names = std::make_unique<Recorder<std::string>>(store->hardware_name_subject);
        ids = std::make_unique<Recorder<std::string>>(store->hardware_id_subject);
        actions = std::make_unique<Recorder<store_t::action_t>>(store->action_subject);
        dialog = std::make_unique<UploadWidget>(nullptr);
        dialog->show();
        pump_for(450ms);
        // Whatever filling pushed has arrived by now and is dropped, so a test sees only its own
        // edits. The actions are deliberately left uncleared.
        names->clear();
        ids->clear();
    }
    void TearDown() override
    {
        // The dialog goes first, so it never sees the measurement being taken away. The store is a
        // singleton and would otherwise carry "local-1" into the next test.
        dialog.reset();
        store_test_access::set_current(*store, nullptr);
    }
    // The index relies on the order of the line edits in the dialog: the id is 0, the name is 1. A
    // new line edit ahead of them shifts both.
    QLineEdit* edit(int i) const { return dialog->findChildren<QLineEdit*>().at(i); }
    QLineEdit* id_edit() const { return edit(0); }
    QLineEdit* name_edit() const { return edit(1); }
    QPushButton* upload() const
    {
        // The caption is the only key, so a renamed button gives nullptr here.
        for (auto* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == "Upload") {
                return b;
            }
        }
        return nullptr;
    }

    store_t* store = nullptr;
    std::unique_ptr<Recorder<std::string>> names;
    std::unique_ptr<Recorder<std::string>> ids;
    std::unique_ptr<Recorder<store_t::action_t>> actions;
    std::unique_ptr<UploadWidget> dialog;
};

TEST_F(UploadDialog, WithoutAMeasurementShowsNaAndCannotUpload)
{
    store_test_access::set_current(*store, nullptr);
    // The fixture's own dialog was already filled from "local-1", so a second one is built after
    // the measurement has gone.
    UploadWidget empty(nullptr);
    empty.show();
    pump_for(450ms);
    EXPECT_EQ(empty.findChildren<QLineEdit*>().at(0)->text(), "n/a");
    EXPECT_EQ(empty.findChildren<QLineEdit*>().at(1)->text(), "n/a");
    for (auto* b : empty.findChildren<QPushButton*>()) {
        if (b->text() == "Upload") {
            EXPECT_FALSE(b->isEnabled());
        }
    }
}

TEST_F(UploadDialog, FillsFromTheMeasurementAndPushesABurstOfTypingOnce)
{
    EXPECT_EQ(id_edit()->text(), "local-1");
    EXPECT_EQ(name_edit()->text(), "My Card");
    EXPECT_TRUE(upload()->isEnabled());

    name_edit()->clear();
    EXPECT_FALSE(upload()->isEnabled()) << "an empty field cannot be uploaded";
    // The three keys come 50 ms apart, so each arrives before the quiet period of the one before
    // has run out. Only the complete "abc" is pushed, without "a" or "ab" ahead of it.
    QTest::keyClicks(name_edit(), "abc", Qt::NoModifier, 50);
    EXPECT_TRUE(names->values().empty()) << "pushed before its quiet period";
    pump_for(450ms);
    EXPECT_EQ(names->values(), std::vector<std::string>{"abc"});

    // Emptied: nothing pushed, and Upload is off while it stays empty.
    names->clear();
    name_edit()->clear();
    pump_for(450ms);
    EXPECT_TRUE(names->values().empty());
    EXPECT_FALSE(upload()->isEnabled());
    // Nothing has been cleared from this recorder since the set-up, so the check covers the whole
    // test: editing the name never pushes the id.
    EXPECT_TRUE(ids->values().empty());
}

TEST_F(UploadDialog, UploadPushesTheShownTextsAtOnceAndHides)
{
    // Setting the text starts the quiet period, and the click follows with no pump between, so the
    // pending push has not happened yet and the click must deliver the text itself.
    name_edit()->setText("Typed just now");
    QTest::mouseClick(upload(), Qt::LeftButton);
    // Right away, ahead of the request, and nothing later from the cancelled quiet period.
    EXPECT_EQ(names->values(), std::vector<std::string>{"Typed just now"});
    EXPECT_EQ(ids->values(), std::vector<std::string>{"local-1"});
    const auto pushed = actions->values();
    // The recorder has been listening since before the dialog existed. One entry therefore also
    // means that showing and filling the dialog pushed no action.
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_TRUE(pushed[0].is(kind::upload, status::request));
    EXPECT_TRUE(dialog->isHidden());
    pump_for(450ms);
    // After the quiet period the count is still 1; a timer left running would have pushed the same
    // name a second time.
    EXPECT_EQ(names->values().size(), 1u);
}

TEST_F(UploadDialog, AListPushRefillsAHiddenDialog)
{
    dialog->hide();
    store_test_access::set_current(*store, hardware("local-2", "Next Run"));
    // The pushed list is empty, so the new texts can only come from the store's current
    // measurement; the push merely tells the dialog to read it again.
    from_store_thread([&] { store->hardware_list_subject.on_next({}); });
    ASSERT_TRUE(pump_until([&] { return id_edit()->text() == "local-2"; }));
    EXPECT_EQ(name_edit()->text(), "Next Run");
    EXPECT_TRUE(upload()->isEnabled());
}

// Starts with two rows, "a" published and "b" not. The recorder exists before the dialog, so a
// push caused by filling the table would be caught.
class PublishedDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = &store_t::instance();
        updates = std::make_unique<Recorder<store_t::hardware_update_publish_t>>(store->hardware_update_publish_subject);
        dialog = std::make_unique<RemoteMeasurementTable>(nullptr);
        table = dialog->findChild<QTableWidget*>();
        from_store_thread([&] { store->hardware_list_subject.on_next({hardware("a", "Card A", true), hardware("b", "Card B")}); });
        // A fatal failure in the set-up keeps the test body from running, so the tests can use the
        // cells of both rows without checking for them.
        ASSERT_TRUE(pump_until([&] { return table->rowCount() == 2; }));
    }
    // The cell holds a container widget with the check box somewhere inside it, hence the search
    // below the cell widget.
    QCheckBox* box(int row) const { return table->cellWidget(row, 2)->findChild<QCheckBox*>(); }

    store_t* store = nullptr;
    std::unique_ptr<Recorder<store_t::hardware_update_publish_t>> updates;
    std::unique_ptr<RemoteMeasurementTable> dialog;
    QTableWidget* table = nullptr;
};

TEST_F(PublishedDialog, FillingShowsTheFlagsAndPushesNothing)
{
    EXPECT_EQ(table->columnCount(), 4);
    EXPECT_EQ(table->item(0, 0)->text(), "a");
    EXPECT_EQ(table->item(1, 1)->text(), "Card B");
    EXPECT_TRUE(box(0)->isChecked());
    EXPECT_FALSE(box(1)->isChecked());
    EXPECT_EQ(table->horizontalHeaderItem(3)->text(), "");
    pump_for(450ms);
    // Row "a" was checked by the filling itself. That must not count as a user's change, or each
    // refill would send the flags back to the store.
    EXPECT_TRUE(updates->values().empty());
}

TEST_F(PublishedDialog, CheckThenUncheckWithinTheQuietPeriodIsOnePush)
{
    // "b" goes from unchecked to checked and back. The one push carries the final state, false,
    // even though that equals the state it started from.
    box(1)->click();
    box(1)->click();
    pump_for(450ms);
    const auto pushed = updates->values();
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].id, "b");
    EXPECT_FALSE(pushed[0].published);

    updates->clear();
    box(0)->click();
    pump_for(450ms);
    ASSERT_EQ(updates->values().size(), 1u);
    EXPECT_EQ(updates->values()[0].id, "a");
    EXPECT_FALSE(updates->values()[0].published);
}

TEST_F(PublishedDialog, RowNumbersAreDrawnInTheApplicationsStyle)
{
    // Showing refills the table from the store's list.
    store_test_access::set_hardware_list(*store, {hardware("a", "Card A", true), hardware("b", "Card B")});
    dialog->show();
    pump_for(50ms);
    // Emptied again for the tests that follow. The table keeps the two rows it took while being
    // shown.
    store_test_access::set_hardware_list(*store, {});
    ASSERT_EQ(table->rowCount(), 2);
    QHeaderView* rows = table->verticalHeader();
    ASSERT_TRUE(rows->isVisible());
    // Grabs only the header section of the first row, at its full width.
    const QImage first = rows->grab(QRect(0, rows->sectionViewportPosition(0), rows->width(), rows->sectionSize(0))).toImage();
    int lit = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            // Lightness runs from 0 to 255. Pixels above 90 count as part of the digit, which
            // works as long as the section's background is darker than that.
            lit += first.pixelColor(x, y).lightness() > 90 ? 1 : 0;
        }
    }
    EXPECT_GE(lit, 4) << "the digit 1 is not drawn in a " << first.width() << " x " << first.height() << " section";
}

TEST_F(PublishedDialog, ARefillDestroysTheOldRows)
{
    // The QPointer turns null when the widget is destroyed, not when it merely leaves the table.
    // The wait below covers both conditions, since the deletion may come later than the new row
    // count.
    const QPointer<QWidget> old_row = table->cellWidget(0, 2);
    ASSERT_FALSE(old_row.isNull());
    from_store_thread([&] { store->hardware_list_subject.on_next({hardware("c", "Card C")}); });
    ASSERT_TRUE(pump_until([&] { return table->rowCount() == 1 && old_row.isNull(); }));
    EXPECT_EQ(table->item(0, 0)->text(), "c");
}

} // namespace
