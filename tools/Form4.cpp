#include "tools/Form4.h"

#include <QLineEdit>

namespace tessevo {

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent) : ToolWindow(QStringLiteral("Checksum"), 275, 90, parent)
{
    setObjectName(QStringLiteral("Form4"));
    PlaceFrameAt({696, 262});
    Edit1 = AddEdit("Edit1", 16, 24, 97, 21, QStringLiteral("Current offset"));
    Edit2 = AddEdit("Edit2", 128, 24, 121, 21);
    Edit3 = AddEdit("Edit3", 16, 56, 97, 21, QStringLiteral("CRC32"));
    Edit4 = AddEdit("Edit4", 128, 56, 121, 21);
    // The fields that hold a caption take no focus: the caret never stands in them.
    for (QLineEdit* caption : {Edit1, Edit3})
        caption->setFocusPolicy(Qt::NoFocus);
}

}  // namespace tessevo
