#pragma once

#include "state/state.h"
#include "ui/subscriptions.h"

#include <QWidget>

#include <atomic>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;

namespace velgrane::benchmark {

// The processing options beside the chart: device, quality level, six effect modules, the
// grain generator and film type and, with the OpenCL backend, host memory. Every choice goes
// into the store at once; the store's actions lock the controls while a run is in progress.
class StateControlWidget : public QWidget {
    Q_OBJECT

public:
    explicit StateControlWidget(QWidget* parent);
    ~StateControlWidget() override;

private:
    // A module check box and the switch of the state it drives.
    struct Tool {
        QCheckBox* box;
        bool& (*field)(State&);
    };

    void init_device_name();
    void init_processing_qos();
    void init_tools();
    void apply_state(const State& received);
    void set_controls_enabled(bool enabled);
    void push_state();

    State state_copy;
    QGridLayout* grid;
    QComboBox* device_list;
    QComboBox* qos_list;
    QCheckBox* host_memory = nullptr;
    // Defringe, Grain, Halation, Bloom, Film damages, Overscan.
    std::vector<Tool> tools;
    QComboBox* grain_film_type_list;
    QComboBox* grain_generator_list;
    std::atomic<bool>* host_memory_flag;
    bool tools_connected = false;
    Subscriptions subscriptions;
};

} // namespace velgrane::benchmark
