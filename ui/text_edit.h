#pragma once

#include <QLineEdit>

namespace velgrane::ui {

// A line edit that ends editing on command: it then draws without a border and turns
// read-only.
class TextEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TextEdit(QWidget* parent = nullptr);

    bool is_editing() const { return editing; }

signals:
    void textEditedByArrowKeys();
    void textEditedByEnterKey();

public slots:
    void handle_RemoveFocus_Command();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool editing = false;
};

} // namespace velgrane::ui
