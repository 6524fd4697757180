/*
 * Shows the store's hardware id, name and publish choice in a dialog and sends edits back.
 * Hardware list updates and each showing refill the fields; text edits restart a per-field timer
 * whose timeout pushes the pending text, while the publish box pushes at once. Requesting an
 * upload stops both timers, pushes the shown texts, then emits the action. Constructing the dialog
 * needs an existing UI run loop, since it subscribes through it.
 */
#include "ui/upload_widget.h"

#include "ui/store.h"
#include "ui/ui_run_loop.h"

namespace velgrane::benchmark {

namespace {

constexpr int text_quiet_ms = 333;

} // namespace

UploadWidget::UploadWidget(QWidget* parent)
    : QDialog(parent)
    , id_label(QStringLiteral("Hardware ID"))
    , name_label(QStringLiteral("Hardware Name"))
    , publish_box(QStringLiteral("Publish"))
    , close_button(QStringLiteral("Close"))
    , upload_button(QStringLiteral("Upload"))
{
    fields_layout.addWidget(&id_label, 0, 0, Qt::AlignLeft);
    fields_layout.addWidget(&id_edit, 0, 1);
    fields_layout.addWidget(&name_label, 1, 0, Qt::AlignLeft);
    fields_layout.addWidget(&name_edit, 1, 1);
    fields_layout.addWidget(&publish_box, 2, 1);
    buttons_layout.addWidget(&close_button, 0, 0, Qt::AlignLeft);
    buttons_layout.addWidget(&upload_button, 0, 2, Qt::AlignRight);

    main_layout.setSpacing(20);
    main_layout.setContentsMargins(20, 20, 20, 25);
    fields_layout.setContentsMargins(0, 10, 20, 20);
    buttons_layout.setContentsMargins(20, 0, 20, 0);
    main_layout.addLayout(&fields_layout, 0);
    main_layout.addLayout(&buttons_layout, 0);
    // This makes the dialog the parent of the member widgets; as members they are destroyed before
    // the base class deletes its children, so none is deleted twice.
    setLayout(&main_layout);

    connect(&close_button, &QPushButton::released, this, &QDialog::close);
    connect(&upload_button, &QPushButton::released, this, [this] { push_upload(); });
    connect(&publish_box, &QCheckBox::toggled, this, [](bool checked) { store().published_subject.on_next(checked); });

    for (auto* chain : {&id_chain, &name_chain}) {
        chain->timer.setSingleShot(true);
        chain->timer.setInterval(text_quiet_ms);
    }
    connect(&id_chain.timer, &QTimer::timeout, this,
        [this] { store().hardware_id_subject.on_next(id_chain.pending.toStdString()); });
    connect(&name_chain.timer, &QTimer::timeout, this,
        [this] { store().hardware_name_subject.on_next(name_chain.pending.toStdString()); });
    connect(&id_edit, &QLineEdit::textChanged, this, [this](const QString& text) { edited(id_chain, text); });
    connect(&name_edit, &QLineEdit::textChanged, this, [this](const QString& text) { edited(name_chain, text); });

    subscriptions.add(store().hardware_list_subject.get_observable()
                          .observe_on(ui_run_loop().coordination())
                          .subscribe([this](const state::hardware_list_t&) { fill(); }));
}

UploadWidget::~UploadWidget()
{
    subscriptions.cut();
}

void UploadWidget::showEvent(QShowEvent* event)
{
    fill();
    QDialog::showEvent(event);
}

void UploadWidget::fill()
{
    const auto& s = store();
    publish_box.setChecked(s.get_published());
    const auto hardware = s.get_hardware();
    // Set before the texts, because setText can emit textChanged, whose handler reads this flag
    // for the button.
    has_measurement = hardware != nullptr;
    id_edit.setText(hardware ? QString::fromStdString(hardware->id) : QStringLiteral("n/a"));
    name_edit.setText(hardware ? QString::fromStdString(hardware->name) : QStringLiteral("n/a"));
    // Needed even after setText: an unchanged text emits no textChanged, though has_measurement
    // may have flipped.
    update_upload_button();
}

void UploadWidget::edited(TextChain& chain, const QString& text)
{
    // Runs before the early return so that emptying a field disables the button at once.
    update_upload_button();
    // An emptied field is never pushed; what it held before still is, once its period ends.
    if (text.isEmpty()) {
        return;
    }
    chain.pending = text;
    // Calling start() on a running timer restarts it: changes at 0, 200 and 400 ms give one push,
    // at about 733 ms.
    chain.timer.start();
}

void UploadWidget::update_upload_button()
{
    // What is uploaded is what is shown: never a name the field no longer holds.
    upload_button.setEnabled(has_measurement && !id_edit.text().isEmpty() && !name_edit.text().isEmpty());
}

void UploadWidget::push_upload()
{
    if (!upload_button.isEnabled()) {
        return;
    }
    // The texts go now, ahead of the request on the store's upload worker, so the upload sends
    // what the dialog shows and no late debounced text follows it.
    id_chain.timer.stop();
    name_chain.timer.stop();
    auto& s = store();
    // The publish choice needs no push here, as its toggled handler already sent it.
    s.hardware_id_subject.on_next(id_edit.text().toStdString());
    s.hardware_name_subject.on_next(name_edit.text().toStdString());
    s.emit_action(state::action_kind::upload, state::action_status::request);
    close();
}

} // namespace velgrane::benchmark
