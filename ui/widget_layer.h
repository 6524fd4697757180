#pragma once

#include "ui/app_widget.h"
#include "ui/logo_button.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include <memory>
#include <string>

// A panel with a logo row above a content grid that a subclass fills.
class WidgetLayer : public AppWidget {
    Q_OBJECT

public:
    WidgetLayer(const std::string& id, const std::string& name, QWidget* parent);
    ~WidgetLayer() override;

    // Shows ":/images/<name>.png" in the logo row at 207 x 50.
    void set_logo(const std::string& name);

protected:
    // Owned by outer_layout once added to it.
    QGridLayout* content_layout;

private:
    QVBoxLayout outer_layout;
    LogoButton logo_button;
    // Destroyed first: a destroyed layout leaves its parent layout.
    std::unique_ptr<QGridLayout> header_layout;
};
