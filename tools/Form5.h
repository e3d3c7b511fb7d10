#pragma once
// The window captioned "Merge": the progress of a concatenation.

#include "platform/ToolWindow.h"

class QLineEdit;

namespace tessevo {

class TProgressBar;

class TForm5 : public ToolWindow {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

    QLineEdit* Edit1;   // "bytes to write"
    QLineEdit* Edit2;   // total number of bytes to write
    QLineEdit* Edit3;   // "Bytes written"
    QLineEdit* Edit4;   // bytes written so far; the running count lives in this text
    TProgressBar* ProgressBar1;
};

extern TForm5* Form5;

}  // namespace tessevo
