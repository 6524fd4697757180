/*
 * Frames the main widget with menus, remembers the window geometry between runs and opens the
 * dialogs for export, upload and management. Geometry is restored at the end of construction and
 * saved on close, both through the same settings key. Export asks for a path and pushes it into
 * the store's result_path_subject. The ask_save_path and warn members are callables that start out
 * as the real dialogs, so the export logic does not depend on them.
 */
#include "ui/main_window.h"

#include "ui/alert_box.h"
#include "ui/main_widget.h"
#include "ui/published_table.h"
#include "ui/store.h"
#include "ui/upload_widget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

namespace velgrane::benchmark {

namespace {

const QString geometry_key = QStringLiteral("geometry");

// The location depends on the application's organization and program names, so both must be set
// before the window is built, or saved geometry is looked up elsewhere.
QSettings window_settings()
{
    return QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
}

std::optional<QString> ask_with_dialog(const QString& caption, const QString& proposed)
{
    QFileDialog dialog(nullptr, caption, QStringLiteral("~/"), QStringLiteral("*.json"));
    // Takes the place of the directory given to the constructor, so the dialog opens on the
    // desktop.
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    dialog.selectFile(proposed);
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("LUT File"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Cancelling and an empty selection both give no value, which export_to_file takes as a quiet
    // end.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front();
}

void warn_with_alert(const QString& text, const QString& informative)
{
    AlertBox box;
    box.setText(text);
    box.setInformativeText(informative);
    box.exec();
}

} // namespace

MainWindow::MainWindow(const std::string& container_id, const std::string& text, QWidget* parent)
    : QMainWindow(parent)
    , ask_save_path(ask_with_dialog)
    , warn(warn_with_alert)
    , main_widget(new MainWidget(container_id, text))
{
    create_menus();
    setCentralWidget(main_widget);
    restore_geometry();
}

MainWindow::~MainWindow() = default;

// Spaces and slashes become underscores: "Card A/B" gives "Card_A_B". Other characters stay, and
// no extension is added.
QString MainWindow::proposed_file_name(const std::string& hardware_name)
{
    QString name = QString::fromStdString(hardware_name);
    // A separator would turn part of the name into folders.
    for (QChar c : {QLatin1Char(' '), QLatin1Char('/')}) {
        name.replace(c, QLatin1Char('_'));
    }
    return name;
}

void MainWindow::create_menus()
{
    QMenu* velgrane_menu = menuBar()->addMenu(tr("&Velgrane"));
    QAction* about = velgrane_menu->addAction(tr("About"));
    connect(about, &QAction::triggered, this, &MainWindow::velgrane_tips);

    QMenu* file_menu = menuBar()->addMenu(tr("&File"));
    QAction* export_action = file_menu->addAction(tr("&Export to File"));
    connect(export_action, &QAction::triggered, this, &MainWindow::export_to_file);
    export_action->setShortcutContext(Qt::ApplicationShortcut);
    // Control held with S: a sequence that ends in a bare modifier would never complete.
    export_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
}

void MainWindow::restore_geometry()
{
    const QByteArray stored = window_settings().value(geometry_key, QByteArray()).toByteArray();
    if (!stored.isEmpty()) {
        // A value the toolkit rejects leaves the window as it is.
        restoreGeometry(stored);
        return;
    }
    // Without stored geometry the window takes a third of the available width and half of the
    // height. On a 1920 by 1080 area that asks for 640 by 540, placed at (640, 270).
    const QScreen* where = screen();
    if (where == nullptr) {
        return;
    }
    const QRect available = where->availableGeometry();
    resize(available.width() / 3, available.height() / 2);
    // Position is worked out from width() and height() after the resize, so a size adjusted by the
    // window's limits is still centred.
    move((available.width() - width()) / 2, (available.height() - height()) / 2);
}

void MainWindow::save_geometry()
{
    window_settings().setValue(geometry_key, saveGeometry());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    save_geometry();
    event->accept();
}

void MainWindow::velgrane_tips()
{
    QFile page(QStringLiteral(":/assets/about.html"));
    // A page that cannot be opened shows no dialog at all.
    if (!page.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return;
    }
    QMessageBox::about(this, tr("About Velgrane Benchmark"), tr(page.readAll().constData()));
}

void MainWindow::export_to_file()
{
    // Checked before asking for a path, so the user is not sent through the dialog when there is
    // nothing to write.
    const auto hardware = store().get_hardware();
    if (!hardware) {
        warn(QStringLiteral("Benchmark Warning"), QStringLiteral("Hardware has not been processed yet..."));
        return;
    }
    const auto path = ask_save_path(QString::fromStdString(hardware->name), proposed_file_name(hardware->name));
    if (!path) {
        return;
    }
    // The store writes the file inside this push and reports the outcome itself.
    store().result_path_subject.on_next(path->toStdString());
}

// show() returns at once; application modality is what blocks the other windows until the dialog
// closes.
void MainWindow::upload()
{
    auto* dialog = new UploadWidget(this);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(QStringLiteral("Upload Your Benchmark"));
    dialog->setMinimumSize(640, 320);
    dialog->show();
}

// Opens in the same non-blocking way as upload, with a larger minimum size for the table.
void MainWindow::manage()
{
    auto* dialog = new RemoteMeasurementTable(this);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(QStringLiteral("Manage Benchmarks"));
    dialog->setMinimumSize(840, 420);
    dialog->show();
}

} // namespace velgrane::benchmark
