#pragma once

#include <QPushButton>

#include <string>

// A push button drawn from "<name>-normal.png", "-pressed.png" and "-hover.png" beside the
// program.
class ImageButton : public QPushButton {
public:
    ImageButton(const std::string& name, QSize size);
};
