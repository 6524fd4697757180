#pragma once

#include <string>

namespace velgrane::ui_assets {

// UTF-8 text of ":/css/stylesheet.qss".
std::string application_style_sheet();
// UTF-8 text of ":/assets/about.html".
std::string about_page();

} // namespace velgrane::ui_assets
