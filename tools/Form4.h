#pragma once
// The Checksum window: the position reached in the file and its CRC-32.

#include "platform/ToolWindow.h"

class QLineEdit;

namespace tessevo {

class TForm4 : public ToolWindow {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    QLineEdit* Edit1;   // "Current offset"
    QLineEdit* Edit2;   // position reached, decimal
    QLineEdit* Edit3;   // "CRC32"
    QLineEdit* Edit4;   // the checksum, "$" and eight digits
};

extern TForm4* Form4;

}  // namespace tessevo
