#pragma once

#include "engine/benchmark_store.h"
#include "ui/subscriptions.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <string>

namespace velgrane::benchmark {

// The published check box of one row. A change the user makes reaches the store once the box
// has kept its state for the debounce period; a change still pending when the row goes is
// dropped with it.
class ManageMeasurement : public QWidget {
public:
    ManageMeasurement(const std::string& hardware_id, QWidget* parent);
    ~ManageMeasurement() override;

    // The row's initial state, which is not a request: nothing is pushed.
    void set_published(bool published);

private:
    std::string hardware_id;
    QHBoxLayout* layout;
    QCheckBox* check_box;
    QTimer quiet;
};

// Lists the store's measurements (id, name, published) and asks the service to change a
// measurement's published flag when its box changes.
class RemoteMeasurementTable : public QDialog {
    Q_OBJECT

public:
    explicit RemoteMeasurementTable(QWidget* parent);
    ~RemoteMeasurementTable() override;

    // Replaces every row; the old rows' widgets are destroyed.
    void fill_table(const state::hardware_list_t& list);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTableWidget table;
    QPushButton close_button;
    QVBoxLayout layout;
    QGridLayout table_layout;
    QGridLayout button_layout;
    Subscriptions subscriptions;
};

} // namespace velgrane::benchmark
