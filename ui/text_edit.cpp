/*
 * Follows a line edit's editing state through focus and keys: gaining focus while writable starts
 * editing, and Enter or Return ends it and locks the field read-only.
 */
#include "ui/text_edit.h"

#include <QKeyEvent>

namespace velgrane::ui {

TextEdit::TextEdit(QWidget* parent) : QLineEdit(parent) {}

void TextEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    editing = !isReadOnly();
}

void TextEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        handle_RemoveFocus_Command();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        QLineEdit::keyPressEvent(event);
        emit textEditedByArrowKeys();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void TextEdit::handle_RemoveFocus_Command()
{
    if (!hasFocus()) {
        return;
    }
    // Emitted first, so a directly connected slot still sees the selection and the old
    // is_editing() value.
    emit textEditedByEnterKey();
    setStyleSheet(QStringLiteral("QLineEdit {border-width: 0px;}"));
    if (hasSelectedText()) {
        deselect();
    }
    editing = false;
    setReadOnly(true);
}

} // namespace velgrane::ui
