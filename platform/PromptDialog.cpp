/*
 * Builds the prompt's widgets and ties the two buttons to QDialog's accept and reject. Text()
 * reads the edit line however the dialog was closed, so a caller checks the result of exec()
 * before using it.
 */
#include "platform/PromptDialog.h"

#include "core/DialogServices.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessevo {

PromptDialog::PromptDialog(const QString& caption, const QString& prompt, const QString& text,
                           QWidget* parent)
    : QDialog(parent), edit_(new QLineEdit(this))
{
    setWindowTitle(caption);
    setObjectName(QStringLiteral("PromptDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(prompt, this);
    layout->addWidget(label);
    edit_->setMaxLength(kPromptMaxLength);
    edit_->setText(text.left(kPromptMaxLength));
    // Has to come after setText, which drops the selection; typing then replaces the old text at
    // once.
    edit_->selectAll();
    edit_->setMinimumWidth(260);
    // With a buddy, an ampersand in the prompt marks a shortcut key that moves the focus to the
    // edit line.
    label->setBuddy(edit_);
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    edit_->setFocus();
}

QString PromptDialog::Text() const { return edit_->text(); }

}  // namespace tessevo
