#include "platform/QtDialogServices.h"

#include "platform/DialogStateFolder.h"
#include "platform/PromptDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace tessevo {

namespace {

QWidget* DialogParent() { return QApplication::activeWindow(); }

// How long Qt's X11 plug-in waits for the activation to reach another window before it takes the one
// that lost it for inactive, and a margin.
constexpr int kActivationSettledMs = 600;

// After a box or a prompt the window it came from is active again, its focus widget with the keys.
// Closing a modal window hands the activation back through the window manager, which now and then
// hands it to no window at all while Qt still takes the window for active: the window asks for it
// itself at once, and once more when, by then, no window of the program has it (Qt has seen the
// loss) and no other box or menu is up.
void GiveActivationBack(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    window->raise();
    window->activateWindow();
    const QPointer<QWidget> back(window);
    QTimer::singleShot(kActivationSettledMs, window, [back] {
        if (!back || !back->isVisible() || QApplication::activeWindow() || QApplication::activeModalWidget()
            || QApplication::activePopupWidget())
            return;
        back->raise();
        back->activateWindow();
    });
}

// Runs the modal window, then gives the activation back to the window it came from.
int RunModal(QDialog& dialog)
{
    const QPointer<QWidget> from(dialog.parentWidget());
    const int result = dialog.exec();
    GiveActivationBack(from);
    return result;
}

// A box as narrow as a short text ("Merge done") left the window manager too little room for the
// caption, which it cut to "...". The box is kept as wide as its caption and the caption bar's buttons.
void KeepCaptionWhole(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const int width = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box.windowTitle()) + 120;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// A box shows its text as it stands: a typed entry or a file name that looks like markup ("<b>5",
// "/tmp/<i>a") would otherwise be taken for rich text and shown without its tags.
void ShowTextAsItStands(QMessageBox& box) { box.setTextFormat(Qt::PlainText); }

void ShowBox(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::NoButton, DialogParent());
    ShowTextAsItStands(box);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    KeepCaptionWhole(box);
    RunModal(box);
}

// Qt sizes its file dialog for English words; the French ones ("Dernière modification", "Poste de
// travail") and the sizes and types were cut to "292...KiB", "Ra...ge". The dialog opens wider, the
// side panel fits its places, and the columns share the list's width as FileColumnsFitter says.
// The columns of the file list: the names get the room they need first ("cancellation-receipts.bin"
// was cut to "cancell…pts.bin" while the type and date columns had room to spare). With room for all,
// the size, type and date columns fit their contents and heads and the name takes the rest; without,
// those columns give up what their heads need beyond their contents, then share what the name leaves.
// The fitting stops once the person drags a column's edge. It lives as long as the view.
class FileColumnsFitter : public QObject {
public:
    explicit FileColumnsFitter(QTreeView* view) : QObject(view), view_(view)
    {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::Interactive);
        pending_.setSingleShot(true);
        pending_.setInterval(0);
        connect(&pending_, &QTimer::timeout, this, &FileColumnsFitter::Fit);
        QAbstractItemModel* model = view->model();
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, &pending_, qOverload<>(&QTimer::start));
        connect(model, &QAbstractItemModel::dataChanged, &pending_, qOverload<>(&QTimer::start));
        connect(model, &QAbstractItemModel::layoutChanged, &pending_, qOverload<>(&QTimer::start));
        connect(model, &QAbstractItemModel::modelReset, &pending_, qOverload<>(&QTimer::start));
        list_ = view->viewport();
        heads_ = header->viewport();
        list_->installEventFilter(this);
        heads_->installEventFilter(this);
        pending_.start();
    }

protected:
    // Also called while the view is being taken down: it looks at nothing but what it watches.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == heads_ && event->type() == QEvent::MouseButtonPress)
            userSized_ = true;
        else if (watched == list_ && event->type() == QEvent::Resize)
            pending_.start();
        return false;
    }

private:
    // The widest cell of the column among the rows listed (the first thousand are enough to judge).
    int ContentWidth(int column) const
    {
        const QAbstractItemModel* model = view_->model();
        const QModelIndex root = view_->rootIndex();
        const int rows = std::min(model->rowCount(root), 1000);
        int widest = 0;
        for (int row = 0; row < rows; ++row)
            widest = std::max(widest, view_->sizeHintForIndex(model->index(row, column, root)).width());
        return widest + (column == 0 ? view_->indentation() : 0);
    }

    void Fit()
    {
        QHeaderView* header = view_->header();
        if (userSized_ || header->count() == 0)
            return;
        const int room = view_->viewport()->width();
        QList<int> want(header->count()), least(header->count());
        int othersWant = 0, othersLeast = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            least[column] = ContentWidth(column) + 8;
            want[column] = std::max(least[column], header->sectionSizeHint(column));
            if (column > 0) {
                othersWant += want[column];
                othersLeast += least[column];
            }
        }
        int name = room - othersWant;
        int extra = 0;   // what the other columns get beyond their contents
        const bool allFit = name >= want[0];
        if (!allFit) {
            name = std::max(std::min(want[0], room - othersLeast), room / 3);
            extra = std::max(0, room - name - othersLeast);
        }
        header->resizeSection(0, std::max(name, 1));
        const int spare = othersWant - othersLeast;
        for (int column = 1; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            const int size = allFit ? want[column]
                                 : least[column] + (spare > 0 ? extra * (want[column] - least[column]) / spare : 0);
            header->resizeSection(column, std::max(size, 1));
        }
    }

    QTreeView* view_;
    QObject* list_ = nullptr;          // the list's viewport
    QObject* heads_ = nullptr;         // the column heads' viewport
    QTimer pending_;
    bool userSized_ = false;
};

void FitFileDialog(QFileDialog& dialog)
{
    QSize size(760, 460);
    if (const QScreen* screen = dialog.screen())
        size = size.boundedTo(screen->availableGeometry().size());
    dialog.resize(size);
    if (auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter")))
        splitter->setSizes({170, size.width() - 170});
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        new FileColumnsFitter(view);
}

// Qt's file list writes sizes and dates in the system's locale ("293 KiB", "22 Dec 2026 12:10") whatever
// the program's; these columns are written in the program's own ("293 Kio", "22/12/2026 12:10"), as the
// heads and the types are.
class FileColumnsInOurLocale : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const QVariant shown = QIdentityProxyModel::data(index, role);
        constexpr int kSizeColumn = 1;
        constexpr int kDateColumn = 3;
        if (role != Qt::DisplayRole || (index.column() != kSizeColumn && index.column() != kDateColumn))
            return shown;
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files || shown.toString().isEmpty())   // a folder has no size
            return shown;
        const QModelIndex source = mapToSource(index);
        if (index.column() == kSizeColumn)
            return QLocale().formattedDataSize(files->size(source));
        return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
    }
};

// The folder of the user's settings as QSettings has it now, for the format and scope Qt's file dialog
// uses (reading a QSettings object writes nothing).
QString UserSettingsFolder()
{
    return QFileInfo(QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("QtProject")).fileName())
        .absolutePath();
}

void SetUserSettingsFolder(const QString& folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

}  // namespace

QtDialogServices::QtDialogServices() = default;

void QtDialogServices::KeepDialogStateForTheRun()
{
    if (dialogState_)
        return;
    dialogState_ = std::make_unique<DialogStateFolder>();
    // Without a temporary folder the dialogs keep their state where Qt puts it.
    if (!dialogState_->IsValid())
        return;
    userSettingsBefore_ = UserSettingsFolder();
    SetUserSettingsFolder(dialogState_->Path());
}

QtDialogServices::~QtDialogServices()
{
    if (!userSettingsBefore_.isEmpty())
        SetUserSettingsFolder(userSettingsBefore_);
}

void QtDialogServices::ShowMessage(const QString& text) { ShowBox(QMessageBox::NoIcon, text); }

void QtDialogServices::ShowError(const QString& text) { ShowBox(QMessageBox::Critical, text); }

bool QtDialogServices::Confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"), text, QMessageBox::NoButton,
                    DialogParent());
    ShowTextAsItStands(box);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    KeepCaptionWhole(box);
    RunModal(box);
    return box.clickedButton() == ok;
}

DialogServices::SaveChoice QtDialogServices::AskSaveChanges(const QString& text)
{
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, DialogParent());
    ShowTextAsItStands(box);
    // The words of the button that goes on without saving, as Qt's catalogue has them ("Ne pas
    // enregistrer"); the plain theme's "Discard" would read "Ne pas tenir compte".
    box.button(QMessageBox::Discard)->setText(QCoreApplication::translate("QCocoaTheme", "Don't Save"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    KeepCaptionWhole(box);
    switch (RunModal(box)) {
    case QMessageBox::Save: return SaveChoice::Save;
    case QMessageBox::Discard: return SaveChoice::Discard;
    default: return SaveChoice::Cancel;
    }
}

bool QtDialogServices::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    PromptDialog dialog(caption, prompt, value, DialogParent());
    if (RunModal(dialog) != QDialog::Accepted)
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
    KeepDialogStateForTheRun();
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
    dialog.setProxyModel(new FileColumnsInOurLocale(&dialog));
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    FitFileDialog(dialog);
    if (RunModal(dialog) != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    request.fileName = chosen.value(0);
    return true;
}

}  // namespace tessevo
