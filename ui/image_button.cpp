/*
 * Builds one style sheet from three image files in the program's directory, with a border image
 * per button state. The hover rule excludes the pressed state so that the pressed picture shows
 * under the pointer.
 */
#include "ui/image_button.h"

#include <QCoreApplication>
#include <QVariant>

ImageButton::ImageButton(const std::string& name, QSize size) : QPushButton(nullptr)
{
    const QString base = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromStdString(name);
    setStyleSheet(QStringLiteral("*{border-image: url(") + base + QStringLiteral("-normal.png) 0 0 0 0 stretch;} ")
        + QStringLiteral(":pressed{border-image: url(") + base + QStringLiteral("-pressed.png) 0 0 0 0 stretch;}")
        + QStringLiteral(":hover:!pressed{border-image: url(") + base + QStringLiteral("-hover.png) 0 0 0 0 stretch;}"));
    setMaximumSize(size);
    setMinimumSize(size);
    setProperty("image", true);
}
