/*
 * Holds a message box at one size by fixing it again after each resize, since QMessageBox works
 * out its own size from its text.
 */
#include "ui/alert_box.h"

#include <QGridLayout>
#include <QSpacerItem>

AlertBox::AlertBox() : QMessageBox(nullptr)
{
    setStandardButtons(QMessageBox::Close);
    setMinimumSize(500, 350);
    // Keeps the text area at least 500 wide.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        grid->addItem(new QSpacerItem(500, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
            grid->columnCount());
    }
}

void AlertBox::resizeEvent(QResizeEvent* event)
{
    QMessageBox::resizeEvent(event);
    // Fixing the size can trigger another resize event; it settles once the box is already 500 x
    // 220.
    setFixedWidth(500);
    setFixedHeight(220);
}
