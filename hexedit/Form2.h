#pragma once
// The hex editor window. For now it is the window alone, created hidden at start-up.

#include "platform/ToolWindow.h"

namespace tessevo {

class TForm2 : public ToolWindow {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
};

extern TForm2* Form2;

}  // namespace tessevo
