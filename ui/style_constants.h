#pragma once

#include <QString>

#include <array>

class QWidget;

namespace velgrane::ui {

// Sheets of the panel-control library, indexed by a tool header's corner type.
extern const std::array<QString, 4> tool_header_style_sheets;
extern const std::array<QString, 4> tool_body_style_sheets;
extern const QString settings_panel_style_sheet;
extern const QString kit_style_sheet;

// Gives the widget the class that the sheet's class selectors match, then the sheet itself.
void set_class_style(QWidget* widget, const QString& class_name, const QString& style_sheet);

} // namespace velgrane::ui
