/*
 * Paints the interface's images with QPainter: icon, logo, arrow, selection button and the frames
 * of a spinner. Nearly all measures are fractions of the requested side or height, so a drawing
 * keeps its proportions at other sizes. The still images start from a transparent canvas, and icon
 * and logo share draw_mark. The spinner is painted in grey first and then turned into palette
 * indices.
 */
#include "tools/ui_assets/drawings.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velgrane::ui_assets {

namespace {

// The sheet's colours.
const QColor panel(0x28, 0x28, 0x28);
const QColor hole(0x15, 0x15, 0x15);
// Shared by the mark's tallest bar, the checked indicator and the bright end of the spinner's
// palette, so a change shows in all of them.
const QColor accent(0x7D, 0x94, 0xB0);
const QColor text_grey(0xA2, 0xA2, 0xA2);
const QColor text_bright(0xE7, 0xE7, 0xE7);

QImage blank(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be filled before anything is blended onto it.
    image.fill(Qt::transparent);
    return image;
}

void smooth(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
}

QFont bold_font(double pixel_size)
{
    QFont font("DejaVu Sans");
    font.setBold(true);
    // Qt wants a whole pixel size above zero: 8.64 becomes 9, and 0.4 would round to 0 but is
    // raised to 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixel_size))));
    return font;
}

// A film frame with perforations and three rising bars inside: the benchmark's mark, fitted
// into the square at (x, y) with the given side.
void draw_mark(QPainter& painter, double x, double y, double side)
{
    const double radius = side * 0.16;
    QRectF frame(x, y, side, side);
    QLinearGradient body(frame.topLeft(), frame.bottomLeft());
    body.setColorAt(0.0, QColor(0x45, 0x45, 0x45));
    body.setColorAt(1.0, QColor(0x1F, 0x1F, 0x1F));
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawRoundedRect(frame, radius, radius);

    // Perforations along the top and the bottom edge.
    painter.setBrush(hole);
    const int holes = 6;
    const double hole_w = side * 0.09;
    const double hole_h = side * 0.06;
    // Spreads what the holes leave over seven equal gaps, the outer two included. For side 100,
    // six holes of 9 leave 46, so each gap is about 6.57 and the last hole ends at 93.43.
    const double gap = (side - holes * hole_w) / (holes + 1);
    for (int i = 0; i < holes; ++i) {
        const double hx = x + gap + i * (hole_w + gap);
        painter.drawRoundedRect(QRectF(hx, y + side * 0.06, hole_w, hole_h), hole_h * 0.3, hole_h * 0.3);
        // The bottom row spans 0.88 to 0.94 of the side, mirroring the top row at 0.06 to 0.12.
        painter.drawRoundedRect(QRectF(hx, y + side * 0.88, hole_w, hole_h), hole_h * 0.3, hole_h * 0.3);
    }

    // Three bars rising to the right, the tallest in the accent colour.
    const double base = y + side * 0.78;
    const double bar_w = side * 0.16;
    const double heights[] = {0.22, 0.36, 0.52};
    const QColor colours[] = {QColor(0x5A, 0x5A, 0x5A), QColor(0x8A, 0x8A, 0x8A), accent};
    for (int i = 0; i < 3; ++i) {
        // The bars start at 0.20, 0.42 and 0.64 of the side and the last ends at 0.80, which
        // centres the group.
        const double bx = x + side * 0.2 + i * (bar_w + side * 0.06);
        const double h = side * heights[i];
        painter.setBrush(colours[i]);
        // y grows downwards, so a bar's top is base minus its height; the tallest runs from 0.78
        // up to 0.26, clear of the upper holes.
        painter.drawRoundedRect(QRectF(bx, base - h, bar_w, h), bar_w * 0.15, bar_w * 0.15);
    }
}

} // namespace

QImage application_icon(int side)
{
    QImage image = blank(side, side);
    QPainter painter(&image);
    smooth(painter);
    // Leaves a margin of 4 % on each side.
    draw_mark(painter, side * 0.04, side * 0.04, side * 0.92);
    return image;
}

QImage product_logo(int width, int height)
{
    QImage image = blank(width, height);
    QPainter painter(&image);
    smooth(painter);
    const double mark = height * 0.9;
    draw_mark(painter, height * 0.05, height * 0.05, mark);

    // The mark ends at 0.95 of the height, so the text keeps a distance of 0.2 heights. The width
    // must exceed 1.15 heights for the text to have any room.
    const double left = height * 1.15;
    QRectF area(left, 0, width - left, height);
    painter.setFont(bold_font(height * 0.36));
    painter.setPen(text_bright);
    painter.drawText(QRectF(area.left(), area.top() + height * 0.1, area.width(), height * 0.45),
        Qt::AlignLeft | Qt::AlignVCenter, "VELGRANE");
    QFont lower = bold_font(height * 0.22);
    // bold_font is used for its size rounding; the weight is taken back here.
    lower.setBold(false);
    lower.setLetterSpacing(QFont::PercentageSpacing, 110);
    painter.setFont(lower);
    painter.setPen(text_grey);
    painter.drawText(QRectF(area.left(), area.top() + height * 0.55, area.width(), height * 0.32),
        Qt::AlignLeft | Qt::AlignVCenter, "Benchmark");
    return image;
}

QImage drop_down_arrow(int side, bool hover)
{
    QImage image = blank(side, side);
    QPainter painter(&image);
    smooth(painter);
    QPen pen(hover ? QColor(Qt::white) : text_grey, side * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // Points down, since the middle point has the larger y. No brush is set, so the path is
    // stroked but not filled.
    QPainterPath chevron;
    chevron.moveTo(side * 0.3, side * 0.42);
    chevron.lineTo(side * 0.5, side * 0.62);
    chevron.lineTo(side * 0.7, side * 0.42);
    painter.drawPath(chevron);
    return image;
}

QImage select_indicator(int width, int height, bool checked, const QString& state)
{
    QImage image = blank(width, height);
    QPainter painter(&image);
    smooth(painter);

    // These colours stand for any state name not matched below. Focus changes just the edge and
    // keeps the fill and label chosen here.
    QColor fill = checked ? accent : QColor(Qt::transparent);
    QColor edge = checked ? accent : text_grey;
    QColor label = checked ? QColor(0x1F, 0x1F, 0x1F) : text_grey;
    if (state == "Hover") {
        fill = checked ? accent.lighter(120) : QColor(0x32, 0x32, 0x32);
        edge = checked ? accent.lighter(120) : QColor(Qt::white);
        // A checked button keeps its dark label, which has to be read on the lightened accent.
        label = checked ? label : QColor(Qt::white);
    } else if (state == "Pressed") {
        fill = checked ? accent.darker(130) : QColor(0x1F, 0x1F, 0x1F);
        edge = checked ? accent.darker(130) : text_grey;
    } else if (state == "Focus") {
        edge = text_bright;
    } else if (state == "Disabled") {
        fill = checked ? QColor(0x46, 0x46, 0x46) : QColor(Qt::transparent);
        edge = QColor(0x46, 0x46, 0x46);
        label = QColor(0x82, 0x82, 0x82);
    }

    // A pen straddles its path, so the pill is inset by one line width. At height 20 the line is
    // 1; the Focus pen of 1.6 reaches 0.8 outwards and still fits inside the image.
    const double line = height * 0.05;
    const QRectF pill(line, line, width - 2 * line, height - 2 * line);
    painter.setPen(QPen(edge, line * (state == "Focus" ? 1.6 : 1.0)));
    painter.setBrush(fill);
    // A radius of half the height turns both ends into half circles.
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    painter.setPen(label);
    painter.setFont(bold_font(height * 0.36));
    painter.drawText(pill, Qt::AlignCenter, checked ? "Selected" : "Select");
    return image;
}

// turns is a whole number, so the head would be back at its starting place one frame after the
// last, and the loop closes without a jump.
GifAnimation spinner_animation(int side, int frames, int delay_centiseconds, int dots, int turns)
{
    GifAnimation animation;
    animation.width = side;
    animation.height = side;
    animation.delay_centiseconds = delay_centiseconds;
    animation.loop_count = 0;
    // Index 0 is transparent; 1 to 255 run from the panel colour to the accent, so the dots'
    // soft edges blend into the panel they are shown on.
    animation.transparent_index = 0;
    for (int i = 0; i < 256; ++i) {
        // Index 1 gives 0 and index 255 gives 1. Index 128 lies halfway: red goes from 40 to 125,
        // so it becomes 82.5, rounded to 83.
        const double t = i == 0 ? 0.0 : (i - 1) / 254.0;
        const auto mix = [t](int from, int to) { return static_cast<std::uint8_t>(std::lround(from + (to - from) * t)); };
        animation.palette[static_cast<std::size_t>(i)] = {mix(panel.red(), accent.red()), mix(panel.green(), accent.green()),
            mix(panel.blue(), accent.blue())};
    }

    const double centre = side / 2.0;
    const double ring = side * 0.36;
    const double dot = side * 0.075;
    for (int f = 0; f < frames; ++f) {
        // One byte per pixel holds the brightness, and 0 means that no dot touched the pixel.
        QImage canvas(side, side, QImage::Format_Grayscale8);
        canvas.fill(0);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const double head = static_cast<double>(f) * turns / frames; // in turns
        for (int d = 0; d < dots; ++d) {
            const double at = static_cast<double>(d) / dots;
            // How far this dot trails the head, as a fraction of a turn.
            double behind = head - at;
            // Wraps the distance into 0 to below 1: a head at 0.25 and a dot at 0.5 give -0.25,
            // which becomes 0.75.
            behind -= std::floor(behind);
            // The head has level 1 and the tail fades towards 0.18. The cube makes it fall fast:
            // half a turn behind, the level is 0.18 + 0.82 * 0.125 = 0.2825.
            const double level = 0.18 + 0.82 * std::pow(1.0 - behind, 3.0);
            // Taking off a quarter turn puts dot 0 at the top; with y growing downwards, later
            // dots follow clockwise.
            const double angle = 2.0 * std::numbers::pi * at - std::numbers::pi / 2.0;
            const double r = dot * (0.7 + 0.3 * (1.0 - behind));
            const int grey = static_cast<int>(std::lround(255.0 * level));
            painter.setBrush(QColor(grey, grey, grey));
            painter.drawEllipse(QPointF(centre + ring * std::cos(angle), centre + ring * std::sin(angle)), r, r);
        }
        // Painting must be finished before the pixels are read.
        painter.end();

        std::vector<std::uint8_t> indices(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
        for (int y = 0; y < side; ++y) {
            // QImage pads its rows to four bytes, so each row is fetched by itself rather than
            // copying the buffer as one block.
            const uchar* row = canvas.constScanLine(y);
            for (int x = 0; x < side; ++x) {
                const int v = row[x];
                // Only an untouched pixel gets the transparent index. The rest scale with rounding
                // into the visible range: 1 becomes 2, 128 stays 128 and 255 stays 255.
                indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) + static_cast<std::size_t>(x)] =
                    v == 0 ? 0 : static_cast<std::uint8_t>(1 + (v * 254 + 127) / 255);
            }
        }
        animation.frames.push_back(std::move(indices));
    }
    return animation;
}

} // namespace velgrane::ui_assets
