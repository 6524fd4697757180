#pragma once

#include <QMessageBox>

// A message box with a Close button that always shows at 500 x 220.
class AlertBox : public QMessageBox {
public:
    AlertBox();

protected:
    void resizeEvent(QResizeEvent* event) override;
};
