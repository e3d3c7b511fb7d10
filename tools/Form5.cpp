#include "tools/Form5.h"

#include "platform/ProgressBar.h"

#include <QLineEdit>

namespace tessevo {

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* parent) : ToolWindow(QStringLiteral("Merge"), 254, 103, parent)
{
    setObjectName(QStringLiteral("Form5"));
    PlaceFrameAt({684, 359});
    Edit1 = AddEdit("Edit1", 24, 16, 89, 21, QStringLiteral("bytes to write"));
    Edit2 = AddEdit("Edit2", 128, 16, 105, 21);
    Edit3 = AddEdit("Edit3", 24, 48, 89, 21, QStringLiteral("Bytes written"));
    Edit4 = AddEdit("Edit4", 128, 48, 105, 21);
    // The fields that hold a caption take no focus: the caret never stands in them.
    for (QLineEdit* caption : {Edit1, Edit3})
        caption->setFocusPolicy(Qt::NoFocus);
    ProgressBar1 = new TProgressBar(Client());
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(24, 80, 209, 17);
}

}  // namespace tessevo
