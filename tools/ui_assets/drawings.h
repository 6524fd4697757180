#pragma once

#include "tools/ui_assets/gif_writer.h"

#include <QImage>
#include <QString>

namespace velgrane::ui_assets {

// The interface's own images, drawn on a transparent canvas unless said otherwise.
QImage application_icon(int side);
// The mark and the product name; the mark's height is the image height.
QImage product_logo(int width, int height);
// A downward chevron for combo boxes.
QImage drop_down_arrow(int side, bool hover);
// A pill-shaped indicator: filled and reading "Selected" when checked, outlined and reading
// "Select" otherwise. state is Normal, Hover, Pressed, Focus or Disabled.
QImage select_indicator(int width, int height, bool checked, const QString& state);
// A ring of dots whose bright head goes round `turns` times per cycle of the animation, drawn
// for the panel colour.
GifAnimation spinner_animation(int side, int frames, int delay_centiseconds, int dots, int turns);

} // namespace velgrane::ui_assets
