/*
 * Builds the option controls and keeps them and the store in step. Each state from the store is
 * copied whole, shown in the module boxes and kept as the base for the next change; a user's
 * choice alters one field of that copy and pushes all of it back. Device and quality level go by
 * index through subjects of their own, and host memory through a shared atomic flag. The lists are
 * filled when the container action is done, and the boxes are connected after the first state has
 * set them.
 */
#include "ui/state_control_widget.h"

#include "gpu/device_cache.h"
#include "ui/host_memory_switch.h"
#include "ui/store.h"
#include "ui/ui_run_loop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>

#include <algorithm>

namespace velgrane::benchmark {

namespace {

constexpr Qt::Alignment right_top = Qt::AlignRight | Qt::AlignTop;
constexpr Qt::Alignment left_top = Qt::AlignLeft | Qt::AlignTop;
constexpr Qt::Alignment left_centre = Qt::AlignLeft | Qt::AlignVCenter;

QComboBox* make_list(QWidget* parent)
{
    auto* list = new QComboBox(parent);
    list->setMinimumWidth(200);
    return list;
}

bool is_end_of_run(const state::action_t& a)
{
    using kind = state::action_kind;
    using status = state::action_status;
    // Every end of a run, failed and cancelled included: a failed run must not leave the
    // options locked for the rest of the session.
    return (a.kind == kind::processing && (a.status == status::done || a.status == status::cancelled || a.status == status::failed))
        || a.is(kind::stop, status::done);
}

} // namespace

StateControlWidget::StateControlWidget(QWidget* parent)
    : QWidget(parent)
    , grid(new QGridLayout)
    , host_memory_flag(host_memory_switch())
{
    setLayout(grid);
    grid->setContentsMargins(10, 10, 10, 30);
    grid->setHorizontalSpacing(10);

    // A label and its control share a row, so the increment stands in the control's call. Without
    // the host memory row, the tools label lands in row 3 and the first module in row 4; with it,
    // each is one lower.
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Device: "), this), row, 0, right_top);
    device_list = make_list(this);
    grid->addWidget(device_list, row++, 1, right_top);
    grid->addWidget(new QLabel(QStringLiteral("Qos: "), this), row, 0, right_top);
    qos_list = make_list(this);
    grid->addWidget(qos_list, row++, 1, right_top);
    // A null switch means no box: host_memory then stays null, which the later uses test.
    if (host_memory_flag != nullptr) {
        grid->addWidget(new QLabel(QStringLiteral("Host Memory: "), this), row, 0, right_top);
        host_memory = new QCheckBox(this);
        grid->addWidget(host_memory, row++, 1, left_centre);
    }
    // Three rows high on purpose: it shares its rows with "Tools: " and the first module.
    grid->addItem(new QSpacerItem(100, 30, QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding), row++, 1, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tools: "), this), row++, 0, right_top);

    // Each accessor returns a reference, so one function both reads the flag and writes it. The
    // order here sets the row order and the indexes init_tools relies on.
    const std::pair<const char*, bool& (*)(State&)> modules[] = {
        {"Defringe", [](State& s) -> bool& { return s.input.ca_reduction.enabled; }},
        {"Grain", [](State& s) -> bool& { return s.grain_options.enabled; }},
        {"Halation", [](State& s) -> bool& { return s.halation_options.enabled; }},
        {"Bloom", [](State& s) -> bool& { return s.bloom_options.enabled; }},
        {"Film damages", [](State& s) -> bool& { return s.film_damage.enabled; }},
        {"Overscan", [](State& s) -> bool& { return s.overscan.enabled; }},
    };
    for (const auto& [text, field] : modules) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        grid->addWidget(box, row++, 1, left_top);
        tools.push_back({box, field});
    }

    grid->addWidget(new QLabel(QStringLiteral("Grain Film Type: "), this), row, 0, right_top);
    grain_film_type_list = make_list(this);
    grid->addWidget(grain_film_type_list, row++, 1, right_top);
    grid->addWidget(new QLabel(QStringLiteral("Grain Generator: "), this), row, 0, right_top);
    grain_generator_list = make_list(this);
    grid->addWidget(grain_generator_list, row++, 1, right_top);
    grid->addItem(new QSpacerItem(100, 400, QSizePolicy::MinimumExpanding, QSizePolicy::Maximum), row, 1, 3, 1);

    auto& s = store();
    const auto on_gui = ui_run_loop().coordination();
    subscriptions.add(s.action_subject.get_observable()
                          .observe_on(on_gui)
                          .filter([](const state::action_t& a) { return a.is(state::action_kind::processing, state::action_status::request); })
                          .subscribe([this](const state::action_t&) { set_controls_enabled(false); }));
    subscriptions.add(s.action_subject.get_observable()
                          .observe_on(on_gui)
                          .filter(is_end_of_run)
                          .subscribe([this](const state::action_t&) { set_controls_enabled(true); }));
    // Only the first (container, done) fills the lists; the test runs on the pushing thread
    // and reads nothing but the action.
    auto filled = std::make_shared<bool>(false);
    // Later container actions must not pass, as they would append the items and connect the lists
    // a second time. The exchange returns the old flag, which is false just once. The flag is
    // shared so that copies of the lambda see the same one, and it is touched after observe_on,
    // not on the pushing thread.
    subscriptions.add(s.action_subject.get_observable()
                          .filter([](const state::action_t& a) { return a.is(state::action_kind::container, state::action_status::done); })
                          .observe_on(on_gui)
                          .filter([filled](const state::action_t&) { return !std::exchange(*filled, true); })
                          .subscribe([this](const state::action_t&) {
                              init_device_name();
                              device_list->setEnabled(true);
                              init_processing_qos();
                              qos_list->setEnabled(true);
                          }));
    subscriptions.add(s.state_subject.get_observable().observe_on(on_gui).subscribe([this](const State& received) { apply_state(received); }));
}

StateControlWidget::~StateControlWidget()
{
    subscriptions.cut();
}

void StateControlWidget::init_device_name()
{
    const auto& s = store();
    // Through the store's locked getters: its workers change the selection meanwhile.
    const std::vector<const void*> devices = s.get_devices();
    // Items are added in the order of the devices, because the item's index is what goes to the
    // store on a choice.
    for (const void* device : devices) {
        device_list->addItem(QString::fromStdString(device::get_name(device)));
    }
    // No current item when the store selected none (the default device is not in the list).
    const std::int32_t position = s.get_selected_device() != nullptr ? s.get_selected_index() : -1;
    // With 3 devices, positions 0 to 2 are selected; -1 or 3 leaves the list without a current
    // item.
    device_list->setCurrentIndex(position >= 0 && position < device_list->count() ? position : -1);
    // The activated signal comes from a user's choice, not from setCurrentIndex, so the initial
    // selection is not sent back.
    connect(device_list, &QComboBox::activated, this, [](int index) { store().device_subject.on_next({index}); });
}

void StateControlWidget::init_processing_qos()
{
    const auto& s = store();
    for (const auto& level : s.get_qos_levels()) {
        qos_list->addItem(QString::fromStdString(level.name));
    }
    // The index of an item is the number stored in the grain options: Negative 0 and Positive 1,
    // Analogue 0 and Noise 1. Reordering the texts would change what a choice means.
    grain_film_type_list->addItems({QStringLiteral("Negative"), QStringLiteral("Positive")});
    grain_generator_list->addItems({QStringLiteral("Analogue"), QStringLiteral("Noise")});
    grain_film_type_list->setCurrentIndex(0);
    grain_generator_list->setCurrentIndex(0);
    qos_list->setCurrentIndex(s.get_qos_index());

    connect(qos_list, &QComboBox::activated, this, [](int index) { store().qos_subject.on_next({index}); });
    connect(grain_generator_list, &QComboBox::activated, this, [this](int index) {
        state_copy.grain_options.type = index;
        push_state();
    });
    connect(grain_film_type_list, &QComboBox::activated, this, [this](int index) {
        state_copy.grain_options.resolution_type = index;
        push_state();
    });
}

void StateControlWidget::init_tools()
{
    // Grain first, then the others in their row order.
    std::vector<const Tool*> order = {&tools[1], &tools[0]};
    for (std::size_t i = 2; i < tools.size(); ++i) {
        order.push_back(&tools[i]);
    }
    for (const Tool* t : order) {
        connect(t->box, &QCheckBox::stateChanged, this, [this, field = t->field](int check_state) {
            field(state_copy) = check_state == Qt::Checked;
            push_state();
        });
    }
    // This flag is not part of the state, so it is written directly and no state is pushed.
    if (host_memory != nullptr) {
        connect(host_memory, &QCheckBox::stateChanged, this,
            [flag = host_memory_flag](int check_state) { flag->store(check_state == Qt::Checked); });
    }
}

void StateControlWidget::apply_state(const State& received)
{
    // Copied before the boxes are set: once they are connected, a box that changes here calls its
    // slot, which pushes state_copy. That push then carries the received values, and when it
    // returns the boxes already match and emit nothing, which ends the exchange.
    state_copy = received;
    for (const Tool& t : tools) {
        t.box->setCheckState(t.field(state_copy) ? Qt::Checked : Qt::Unchecked);
    }
    if (host_memory != nullptr) {
        host_memory->setCheckState(host_memory_flag->load() ? Qt::Checked : Qt::Unchecked);
    }
    // Connecting after the first pass keeps the initial settings from being pushed; connecting
    // once keeps a click from pushing several times.
    if (!std::exchange(tools_connected, true)) {
        init_tools();
    }
}

void StateControlWidget::set_controls_enabled(bool enabled)
{
    device_list->setEnabled(enabled);
    qos_list->setEnabled(enabled);
    for (const Tool& t : tools) {
        t.box->setEnabled(enabled);
    }
    grain_film_type_list->setEnabled(enabled);
    grain_generator_list->setEnabled(enabled);
    if (host_memory != nullptr) {
        host_memory->setEnabled(enabled);
    }
}

void StateControlWidget::push_state()
{
    // The whole state is sent, so state_copy has to be current in every field and not just in the
    // changed one.
    store().state_subject.on_next(state_copy);
}

} // namespace velgrane::benchmark
