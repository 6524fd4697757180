/*
 * Stacks a logo row over an empty content grid and lets the logo be swapped by name.
 */
#include "ui/widget_layer.h"

WidgetLayer::WidgetLayer(const std::string& id_text, const std::string& name_text, QWidget* parent)
    : AppWidget(id_text, name_text, parent)
    , content_layout(new QGridLayout)
    , logo_button("logo", QSize(207, 50))
    , header_layout(std::make_unique<QGridLayout>())
{
    outer_layout.setContentsMargins(0, 0, 0, 0);
    header_layout->setContentsMargins(50, 25, 50, 10);
    content_layout->setContentsMargins(40, 20, 40, 0);

    header_layout->addWidget(&logo_button, 0, 0, Qt::AlignLeft | Qt::AlignCenter);

    outer_layout.addLayout(header_layout.get(), 0);
    outer_layout.addStretch(0);
    // The stretch factors favour the content, 50 parts to the last spacer's 1: of 510 pixels left
    // below the header, about 500 go to the content.
    outer_layout.addLayout(content_layout, 50);
    outer_layout.addStretch(1);
    setLayout(&outer_layout);
}

WidgetLayer::~WidgetLayer() = default;

void WidgetLayer::set_logo(const std::string& logo_name)
{
    logo_button.set_image(logo_name, QSize(207, 50));
}
