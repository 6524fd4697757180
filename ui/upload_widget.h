#pragma once

#include "ui/subscriptions.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velgrane::benchmark {

// Reviews the last local measurement's id and name, edits them and its publish choice, and
// asks the store to upload it. Every edit goes into the store; the dialog keeps no copy.
class UploadWidget : public QDialog {
    Q_OBJECT

public:
    explicit UploadWidget(QWidget* parent);
    ~UploadWidget() override;

    // Sets the fields from the store: the last local measurement's id and name, or "n/a".
    void fill();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A field's text reaches the store once it has stood for the debounce period.
    struct TextChain {
        QTimer timer;
        QString pending;
    };
    void edited(TextChain& chain, const QString& text);
    void push_upload();
    void update_upload_button();

    QLabel id_label;
    QLineEdit id_edit;
    QLabel name_label;
    QLineEdit name_edit;
    QCheckBox publish_box;
    QPushButton close_button;
    QPushButton upload_button;
    QVBoxLayout main_layout;
    QGridLayout fields_layout;
    QGridLayout buttons_layout;
    TextChain id_chain;
    TextChain name_chain;
    bool has_measurement = false;
    Subscriptions subscriptions;
};

} // namespace velgrane::benchmark
