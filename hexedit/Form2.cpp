#include "hexedit/Form2.h"

namespace tessevo {

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : ToolWindow(QStringLiteral("hexaeditor"), 649, 420, parent)
{
    setObjectName(QStringLiteral("Form2"));
}

}  // namespace tessevo
