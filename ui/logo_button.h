#pragma once

#include <QPushButton>

#include <string>

// A disabled push button showing a resource image ":/images/<name>.png" at a fixed size.
class LogoButton : public QPushButton {
public:
    LogoButton(const std::string& name, QSize size);

    void set_image(const std::string& name, QSize size);

private:
    QSize image_size_{207, 50};
};
