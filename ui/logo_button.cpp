/*
 * Shows a resource image through the style sheet of a button disabled at construction; set_image
 * can later swap picture and size together without enabling it.
 */
#include "ui/logo_button.h"

#include <QVariant>

LogoButton::LogoButton(const std::string& name, QSize size) : QPushButton(nullptr)
{
    set_image(name, size);
    setEnabled(false);
    setProperty("image", true);
}

void LogoButton::set_image(const std::string& name, QSize size)
{
    image_size_ = size;
    setStyleSheet(QStringLiteral("*{border-image: url(:/images/") + QString::fromStdString(name)
        + QStringLiteral(".png) 0 0 0 0 stretch stretch;} "));
    setFixedSize(size);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
