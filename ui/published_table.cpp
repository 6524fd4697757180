/*
 * Builds a dialog that lists measurements and lets a check box in each row switch the published
 * flag. Rows come from two sources, the list the store emits, handled through the UI run loop, and
 * a sorted list read whenever the dialog is shown; both replace the whole table. A toggle runs the
 * other way: it restarts the row's timer, and when that fires, the id and the box's state at that
 * moment go to the store's publish subject. A row's initial state must not enter that path.
 */
#include "ui/published_table.h"

#include "ui/store.h"
#include "ui/ui_run_loop.h"

#include <QHeaderView>

namespace velgrane::benchmark {

namespace {

constexpr int publish_quiet_ms = 300;

} // namespace

ManageMeasurement::ManageMeasurement(const std::string& id, QWidget* parent)
    : QWidget(parent)
    , hardware_id(id)
    , layout(new QHBoxLayout(this))
    , check_box(new QCheckBox)
{
    layout->addWidget(check_box);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    quiet.setSingleShot(true);
    quiet.setInterval(publish_quiet_ms);
    // Starting a running timer begins its interval again, so toggles at 0, 100 and 200 ms lead to
    // one push at about 500 ms, with the state the box has then.
    connect(check_box, &QCheckBox::stateChanged, this, [this](int) { quiet.start(); });
    connect(&quiet, &QTimer::timeout, this, [this] {
        store().hardware_update_publish_subject.on_next({hardware_id, check_box->checkState() == Qt::Checked});
    });
}

ManageMeasurement::~ManageMeasurement() = default;

void ManageMeasurement::set_published(bool published)
{
    // Without the blocker, setting true on a fresh box would start the timer and send the stored
    // flag back as a request.
    const QSignalBlocker quiet_box(check_box);
    check_box->setChecked(published);
}

RemoteMeasurementTable::RemoteMeasurementTable(QWidget* parent)
    : QDialog(parent)
    , table(0, 3)
    , close_button(QStringLiteral("Close"))
{
    table.setColumnCount(4);
    table.setHorizontalHeaderLabels({tr("ID"), tr("Name"), tr("Published"), QString()});
    table.setSelectionMode(QAbstractItemView::SingleSelection);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setShowGrid(true);
    QHeaderView* header = table.horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    header->setVisible(true);
    header->setCascadingSectionResizes(true);
    table.verticalHeader()->setVisible(true);
    // The section rule's 48 px height would push a row number below its 30 px row.
    table.verticalHeader()->setDefaultAlignment(Qt::AlignCenter);

    layout.setSpacing(20);
    layout.setContentsMargins(20, 20, 20, 25);
    setLayout(&layout);
    button_layout.addWidget(&close_button, 0, 0, Qt::AlignLeft);
    table_layout.addWidget(&table, 0, 0);
    table_layout.setContentsMargins(10, 10, 10, 20);
    layout.addLayout(&table_layout, 0);
    button_layout.setContentsMargins(20, 0, 20, 0);
    layout.addLayout(&button_layout, 0);

    connect(&close_button, &QPushButton::released, this, &QDialog::close);
    subscriptions.add(store().hardware_list_subject.get_observable()
                          .observe_on(ui_run_loop().coordination())
                          .subscribe([this](const state::hardware_list_t& list) { fill_table(list); }));
}

RemoteMeasurementTable::~RemoteMeasurementTable()
{
    // The callback uses this and the table, so it is cut off before the members are destroyed.
    subscriptions.cut();
}

void RemoteMeasurementTable::showEvent(QShowEvent* event)
{
    fill_table(store().sorted_hardware_list());
    QDialog::showEvent(event);
}

void RemoteMeasurementTable::fill_table(const state::hardware_list_t& list)
{
    if (table.rowCount() > 0) {
        table.clearSelection();
        table.clearContents();
        table.setRowCount(0);
    }
    for (const auto& entry : list) {
        if (!entry) {
            continue;
        }
        // Taken from the table and not from the list position, so a null entry leaves no gap: a,
        // null, b fill rows 0 and 1.
        const int row = table.rowCount();
        table.insertRow(row);
        table.setItem(row, 0, new QTableWidgetItem(QString::fromStdString(entry->id)));
        table.setItem(row, 1, new QTableWidgetItem(QString::fromStdString(entry->name)));
        // Made without a parent because setCellWidget gives the table ownership.
        auto* box = new ManageMeasurement(entry->id, nullptr);
        box->set_published(entry->is_published);
        table.setCellWidget(row, 2, box);
    }
}

} // namespace velgrane::benchmark
