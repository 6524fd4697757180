#pragma once

#include <QProgressBar>

// The progress bar of the control panel's row: the toolkit's bar, percentage text and all.
class ProcessorBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;
    ~ProcessorBar() override;
};
