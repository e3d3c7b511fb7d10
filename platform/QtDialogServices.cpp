#include "platform/QtDialogServices.h"

#include "platform/PromptDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace tessevo {

namespace {

QWidget* DialogParent() { return QApplication::activeWindow(); }

void ShowBox(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::NoButton, DialogParent());
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

}  // namespace

void QtDialogServices::ShowMessage(const QString& text) { ShowBox(QMessageBox::NoIcon, text); }

void QtDialogServices::ShowError(const QString& text) { ShowBox(QMessageBox::Critical, text); }

bool QtDialogServices::Confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"), text, QMessageBox::NoButton,
                    DialogParent());
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == ok;
}

bool QtDialogServices::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    PromptDialog dialog(caption, prompt, value, DialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.Text();
    return true;
}

bool QtDialogServices::RunFileDialog(FileDialogRequest& request)
{
    const bool save = request.kind == FileDialogRequest::Kind::Save;
    QString title = request.title;
    if (title.isEmpty())
        title = save ? QStringLiteral("Enregistrer sous") : QStringLiteral("Ouvrir");
    // Given a folder that does not exist, QFileDialog would take its last part for a file name and put
    // it in the name line; a missing start folder leaves the dialog in the current folder instead.
    const bool startFolderExists = !request.initialDir.isEmpty() && QFileInfo(request.initialDir).isDir();
    QFileDialog dialog(DialogParent(), title, startFolderExists ? request.initialDir : QString());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // No overwrite question and no existence check: a typed name reaches the command as it stands.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(request.defaultExt);
    // The platform's own captions are French, as on the other boxes.
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Regarder dans :"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nom du fichier :"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Type :"));
    dialog.setLabelText(QFileDialog::Accept, save ? QStringLiteral("Enregistrer") : QStringLiteral("Ouvrir"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Annuler"));
    dialog.setNameFilter(QStringLiteral("Tous les fichiers (*)"));   // no filter: every file is listed
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    request.fileName = chosen.value(0);
    return true;
}

}  // namespace tessevo
