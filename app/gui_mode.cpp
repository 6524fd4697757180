#include "app/gui_mode.h"

#include "engine/benchmark_store.h"
#include "ui/application.h"
#include "ui/main_window.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace velgrane::app {

int run_gui_mode(int argc, char* argv[], const ProgramSettings& settings, benchmark::state& store)
{
    const std::string title = settings.title + engine_version_suffix;
    Application application(argc, argv, title, settings.application_text);

    std::string library_path = settings.library_path;
    if (library_path.empty()) {
        library_path = QCoreApplication::applicationDirPath()
                           .replace(QRegularExpression(QStringLiteral("/MacOS")), QStringLiteral("/Resources/default.metallib"))
                           .toStdString();
    }
    // The window keeps its geometry under these names.
    QCoreApplication::setOrganizationName(QStringLiteral("Velgrane LAB"));
    QCoreApplication::setApplicationName(QString::fromStdString(title));
    QCoreApplication::setApplicationVersion(QStringLiteral("6.11.0"));

    benchmark::MainWindow window(settings.container_id, settings.application_text, nullptr);
    window.setMinimumSize(1320, 820);
    window.setWindowTitle(QString::fromStdString(title));
    window.setWindowIconText(QString::fromStdString(title));
    window.show();

    store.push_container({settings.container_id, library_path});
    const int code = application.exec();
    // Close and the window's own close end the event loop; the engine then ends in order while
    // the window and the application still exist, so no worker pushes into a going window.
    store.shutdown();
    return code;
}

} // namespace velgrane::app
