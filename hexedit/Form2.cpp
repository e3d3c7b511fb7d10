#include "hexedit/Form2.h"

#include "core/CommandBoundary.h"
#include "core/DialogServices.h"
#include "hexedit/Conversions.h"
#include "hexedit/PageView.h"
#include "hexedit/Search.h"
#include "platform/FileDrop.h"
#include "platform/HeldArrowKeys.h"
#include "platform/ScrollBar.h"
#include "platform/hexeditor/THexEditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace tessevo {

TForm2* Form2 = nullptr;

namespace {

constexpr int kEditorWidth = 649;
constexpr int kEditorHeight = 577;
constexpr int kScrollBarLeft = 653;
const QString kDummyLine = QStringLiteral("-----------------------------");   // 29 dashes

// A fixed-pitch family 16 pixels high: the first of these the system really gives as fixed-pitch,
// else whatever it offers as its fixed font.
QFont EditorFont()
{
    for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "Courier New", "Courier", "Monospace"}) {
        QFont font(QString::fromLatin1(family));
        font.setPixelSize(16);
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
        if (QFontInfo(font).fixedPitch())
            return font;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(16);
    return font;
}

// The application's style with a narrower gap between a check box and its caption.
class CaptionGapStyle : public QProxyStyle {
public:
    int Gap = -1;   // the style's own while negative

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_CheckBoxLabelSpacing && Gap >= 0)
            return Gap;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Where the caption of box ends when the box is width pixels wide.
int CaptionEnd(const QCheckBox& box, int width)
{
    QStyleOptionButton option;
    option.initFrom(&box);
    option.rect = QRect(0, 0, width, box.height());
    option.text = box.text();
    const QRect contents = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
    return contents.x() + box.fontMetrics().horizontalAdvance(box.text());
}

// The box takes its place; where this font's caption would be cut there, the gap before the caption
// narrows (down to 2 pixels), and only when that is not enough does the box grow to the left, its right
// edge kept.
void PlaceCheckBox(QCheckBox& box, const QRect& place)
{
    box.setGeometry(place);
    if (CaptionEnd(box, place.width()) <= place.width())
        return;
    auto* style = new CaptionGapStyle;
    style->setParent(&box);
    box.setStyle(style);
    const int gap = style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &box);
    for (style->Gap = gap - 1; style->Gap >= 2; --style->Gap)
        if (CaptionEnd(box, place.width()) <= place.width())
            return;
    style->Gap = -1;
    const int width = CaptionEnd(box, place.width()) + 1;
    box.setGeometry(place.right() + 1 - width, place.y(), width, place.height());
}

THexEditorColors EditorColors(const QPalette& palette)
{
    THexEditorColors colors;
    colors.Background = palette.color(QPalette::Active, QPalette::Base);   // the system's window colour
    colors.PositionBackground = QColor(0x80, 0x00, 0x00);                  // maroon
    colors.PositionText = Qt::white;
    colors.ChangedBackground = QColor(255, 255, 168);                     // 11075583, light yellow
    colors.ChangedText = QColor(0x80, 0x00, 0x00);
    colors.CursorFrame = QColor(0x00, 0x00, 0x80);                        // navy
    colors.Offset = Qt::black;
    colors.OddColumn = QColor(0x00, 0x00, 0xFF);                          // blue
    colors.EvenColumn = QColor(0x00, 0x00, 0x80);
    return colors;
}

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int left, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QAction* AddItem(QMenu* menu, const char* name, const QString& caption, bool enabled = true)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    return action;
}

}  // namespace

TForm2::TForm2(QWidget* parent) : ToolWindow(QStringLiteral("hexaeditor"), kClientWidth, kClientHeight, parent)
{
    setObjectName(QStringLiteral("Form2"));

    HexEditor1 = new THexEditor(Client());
    HexEditor1->setObjectName(QStringLiteral("HexEditor1"));
    HexEditor1->setGeometry(0, 0, kEditorWidth, kEditorHeight);
    HexEditor1->SetBytesPerLine(16);
    HexEditor1->SetBytesPerColumn(2);
    HexEditor1->SetOffsetDisplay(odHex);
    HexEditor1->SetOffsetSeparator(QStringLiteral(":"));
    HexEditor1->SetTranslation(ttAnsi);
    HexEditor1->SetNoSizeChange(true);
    HexEditor1->SetScrollBars(ssNone);
    HexEditor1->SetFocusFrame(true);
    HexEditor1->SetCreateBackup(true);
    HexEditor1->SetBackupExtension(QStringLiteral(".bak"));
    HexEditor1->setFont(EditorFont());
    HexEditor1->setCursor(Qt::IBeamCursor);
    HexEditor1->SetColors(EditorColors(palette()));

    Label1 = AddLabel(Client(), "Label1", QStringLiteral("Current offset"), 0, 578);
    Edit1 = AddEdit("Edit1", 0, 592, 97, 21, QStringLiteral("0"));
    Edit1->setReadOnly(true);

    ScrollBar1 = new TScrollBar(Qt::Vertical, Client());
    ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
    ScrollBar1->setGeometry(kScrollBarLeft, 0, 16, kEditorHeight);
    ScrollBar1->setRange(0, 2000000);
    ScrollBar1->setValue(0);
    ScrollBar1->setSingleStep(1);
    ScrollBar1->setPageStep(1);   // a click in the track moves one page too
    // Reached with Tab, it takes the arrows, Page Up and Page Down; a click leaves the focus where it was.
    ScrollBar1->setFocusPolicy(Qt::TabFocus);

    Label2 = AddLabel(Client(), "Label2", QStringLiteral("Sector"), 112, 578);
    Edit2 = AddEdit("Edit2", 112, 592, 97, 21);

    CheckBox1 = new QCheckBox(QStringLiteral("Write to file"), Client());
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Its right edge under the editor's, so the caption shows whole in both modes (the normal-mode
    // window ends at the editor's edge).
    PlaceCheckBox(*CheckBox1, QRect(568, 592, 81, 17));

    setTabOrder(HexEditor1, Edit1);
    setTabOrder(Edit1, ScrollBar1);
    setTabOrder(ScrollBar1, Edit2);
    setTabOrder(Edit2, CheckBox1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Decimaltohexa1 = AddItem(PopupMenu1, "Decimaltohexa1", QStringLiteral("Decimal to hexa"));
    Texttohexa1 = AddItem(PopupMenu1, "Texttohexa1", QStringLiteral("Text to hexa"));
    Hexatodec1 = AddItem(PopupMenu1, "Hexatodec1", QStringLiteral("Hexa to dec"));
    N1 = AddItem(PopupMenu1, "N1", kDummyLine, false);
    Find1 = AddItem(PopupMenu1, "Find1", QStringLiteral("Find hexa"), false);
    Findtext1 = AddItem(PopupMenu1, "Findtext1", QStringLiteral("Find text"), false);
    Goto1 = AddItem(PopupMenu1, "Goto1", QStringLiteral("Goto"), false);
    N2 = AddItem(PopupMenu1, "N2", kDummyLine, false);
    Offsetmode1 = AddItem(PopupMenu1, "Offsetmode1", QStringLiteral("Offset display : hexa"));
    Offsetmode1->setProperty("Tag", Offsetmode1Tag);   // the item shows its Tag too
    Find1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    Findtext1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    Goto1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    PopupMenu1->addSeparator();
    Findnext1 = AddItem(PopupMenu1, "Findnext1", QStringLiteral("Find next"), false);
    Findnext1->setShortcut(QKeySequence(Qt::Key_F3));
    Findprevious1 = AddItem(PopupMenu1, "Findprevious1", QStringLiteral("Find previous"), false);
    Findprevious1->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    // The search again goes with the searches: enabled by the same openings.
    for (QAction* again : {Findnext1, Findprevious1})
        connect(Find1, &QAction::enabledChanged, again, &QAction::setEnabled);
    Undo1 = AddItem(PopupMenu1, "Undo1", QStringLiteral("Undo"));
    Undo1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    Redo1 = AddItem(PopupMenu1, "Redo1", QStringLiteral("Redo"));
    Redo1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    Copy1 = AddItem(PopupMenu1, "Copy1", QStringLiteral("Copy"));
    Copy1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // Ctrl+Z, Ctrl+Y and Ctrl+C are the editor's own keys (and the edit fields'): the items only show
    // them, and take them while the menu is open.
    for (QAction* shown : {Undo1, Redo1, Copy1})
        shown->setShortcutContext(Qt::WidgetShortcut);
    // The other keys work wherever the focus is in the window, the menu closed.
    addActions({Find1, Findtext1, Goto1, Findnext1, Findprevious1});
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        Undo1->setEnabled(HexEditor1->CanUndo());
        Redo1->setEnabled(HexEditor1->CanRedo());
        Copy1->setEnabled(HexEditor1->ByteCount() > 0);
    });
    HexEditor1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(HexEditor1, &QWidget::customContextMenuRequested, this, &TForm2::ShowPopupMenu);

    Save1 = new QAction(QStringLiteral("Enregistrer"), this);
    Save1->setObjectName(QStringLiteral("Save1"));
    Save1->setShortcut(QKeySequence::Save);
    Save1->setShortcutContext(Qt::WindowShortcut);
    addAction(Save1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10);

    connect(HexEditor1, &THexEditor::OnClick, this, Guarded(this, &TForm2::HexEditor1Click));
    connect(HexEditor1, &THexEditor::OnKeyUp, this, [this](int key, Qt::KeyboardModifiers shift) {
        // After the error box of a failed write-back the window is active again; the focus stays
        // where the key's press left it.
        const bool active = QApplication::activeWindow() == this;
        RunGuarded([&] { HexEditor1KeyUp(key, shift); });
        if (active && isVisible() && QApplication::activeWindow() != this)
            activateWindow();
    });
    connect(ScrollBar1, &QScrollBar::valueChanged, this, Guarded(this, &TForm2::ScrollBar1Change));
    connect(ScrollBar1, &QScrollBar::actionTriggered, this, Guarded(this, &TForm2::ScrollBar1Action));
    connect(Timer1, &QTimer::timeout, this, Guarded(this, &TForm2::Timer1Timer));
    connect(Offsetmode1, &QAction::triggered, this, Guarded(this, &TForm2::Offsetmode1Click));
    connect(Find1, &QAction::triggered, this, Command(&TForm2::Find1Click));
    connect(Findtext1, &QAction::triggered, this, Command(&TForm2::Findtext1Click));
    connect(Goto1, &QAction::triggered, this, Command(&TForm2::Goto1Click));
    connect(Decimaltohexa1, &QAction::triggered, this, Command(&TForm2::Decimaltohexa1Click));
    connect(Texttohexa1, &QAction::triggered, this, Command(&TForm2::Texttohexa1Click));
    connect(Hexatodec1, &QAction::triggered, this, Command(&TForm2::Hexatodec1Click));
    connect(Findnext1, &QAction::triggered, this, Command(&TForm2::Findnext1Click));
    connect(Findprevious1, &QAction::triggered, this, Command(&TForm2::Findprevious1Click));
    connect(Undo1, &QAction::triggered, this, Command(&TForm2::Undo1Click));
    connect(Redo1, &QAction::triggered, this, Command(&TForm2::Redo1Click));
    connect(Copy1, &QAction::triggered, this, Command(&TForm2::Copy1Click));
    connect(Save1, &QAction::triggered, this, Command(&TForm2::Save1Click));
    connect(HexEditor1, &THexEditor::OnOffsetWidthChanged, this, &TForm2::FitEditorToOffsets);
    // Said once the paint or the search that found it is over.
    connect(HexEditor1, &THexEditor::OnFileChanged, this, Guarded(this, &TForm2::HexEditor1FileChanged),
            Qt::QueuedConnection);

    // A file dropped anywhere on the window opens in it; the sector field takes no dropped text.
    setAcceptDrops(true);
    Edit2->setAcceptDrops(false);

    PlaceFrameAt({233, 92});   // once the controls exist: a small screen may have them fitted

    HeldArrowKeys::Instance();   // watches the keyboard from now on
    Timer1->start();
    SetHexWindow(this);
    FormCreate();
}

TForm2::~TForm2() { SetHexWindow(nullptr); }

std::function<void()> TForm2::Command(void (TForm2::*handler)())
{
    return [this, handler] {
        RunGuarded([&] { (this->*handler)(); });
        ReturnToEditor();
    };
}

void TForm2::ReturnToEditor()
{
    if (!isVisible())
        return;
    // Closing a box hands the activation back through the window manager, and keys typed before it
    // arrives reach nothing; the window asks for it itself, also while Qt still takes it for active
    // (the window manager may have handed it to no window).
    raise();
    activateWindow();
    HexEditor1->setFocus(Qt::OtherFocusReason);
}

void TForm2::SetClientWidth(int width) { ToolWindow::SetClientWidth(width); }

void TForm2::FitEditorToOffsets()
{
    const int widening = HexEditor1->OffsetWidening();
    const int editorWidth = kEditorWidth + widening;
    if (HexEditor1->width() != editorWidth) {
        CheckBox1->move(CheckBox1->x() + editorWidth - HexEditor1->width(), CheckBox1->y());
        HexEditor1->resize(editorWidth, HexEditor1->height());
        ScrollBar1->move(kScrollBarLeft + widening, ScrollBar1->y());
    }
    SetClientWidth(PageControlsShown() ? kClientWidth + widening : editorWidth);
}

// ---- PageWindow ----

THexEditor& TForm2::Editor() { return *HexEditor1; }

namespace {

constexpr int kBarTop = std::numeric_limits<int>::max();   // the scroll bar's last position

}  // namespace

int TForm2::ScaledPosition(std::int64_t page) const
{
    return static_cast<int>(static_cast<__int128>(page) * kBarTop / scaledLast_);
}

std::int64_t TForm2::PageIndex() const { return PageIndexScaled() ? scaledPage_ : ScrollBar1->value(); }

void TForm2::SetPageIndexQuietly(std::int64_t page)
{
    const QSignalBlocker quiet(ScrollBar1);
    if (!PageIndexScaled()) {
        ScrollBar1->setValue(static_cast<int>(std::clamp<std::int64_t>(page, 0, ScrollBar1->maximum())));
        return;
    }
    scaledPage_ = std::clamp<std::int64_t>(page, 0, scaledLast_);
    ScrollBar1->setValue(ScaledPosition(scaledPage_));
}

std::int64_t TForm2::LastPageIndex() const { return PageIndexScaled() ? scaledLast_ : ScrollBar1->maximum(); }

void TForm2::SetLastPageIndex(std::int64_t last)
{
    last = std::max<std::int64_t>(last, 0);
    if (last <= kBarTop) {
        if (!PageIndexScaled()) {
            ScrollBar1->setMaximum(static_cast<int>(last));   // an index past it comes down, with its change
            return;
        }
        // Back to the bar's own position as the index.
        const std::int64_t page = scaledPage_;
        scaledLast_ = -1;
        {
            const QSignalBlocker quiet(ScrollBar1);
            ScrollBar1->setMaximum(static_cast<int>(last));
            ScrollBar1->setValue(static_cast<int>(std::min(page, last)));
        }
        if (page > last)
            RunPageChange();
        return;
    }
    if (!PageIndexScaled())
        scaledPage_ = ScrollBar1->value();
    scaledLast_ = last;
    const bool lowered = scaledPage_ > last;
    scaledPage_ = std::min(scaledPage_, last);
    {
        const QSignalBlocker quiet(ScrollBar1);
        ScrollBar1->setMaximum(kBarTop);
        ScrollBar1->setValue(ScaledPosition(scaledPage_));
    }
    if (lowered)
        RunPageChange();
}

void TForm2::RunPageChange() { PageChange(); }

void TForm2::ScrollBar1Action(int action)
{
    if (!PageIndexScaled())
        return;   // the bar's own steps are one page
    std::int64_t step = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd:
        step = 1;
        break;
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub:
        step = -1;
        break;
    default:
        return;   // a drag, the wheel, Home and End: the page follows the position
    }
    const std::int64_t page = std::clamp<std::int64_t>(scaledPage_ + step, 0, scaledLast_);
    if (page == scaledPage_)
        return;
    scaledPage_ = page;
    const int position = ScaledPosition(page);
    ScrollBar1->setSliderPosition(position);   // where the bar goes once the step ends
    if (position != ScrollBar1->value())
        pageSetByStep_ = true;   // the change of the position that follows runs the page change
    else
        PageChange();   // the position stays: no change of it follows
}

void TForm2::SetOffsetText(const QString& text) { Edit1->setText(text); }

void TForm2::SetSectorText(const QString& text) { Edit2->setText(text); }

void TForm2::SetCaption(const QString& text) { setWindowTitle(text); }

bool TForm2::PageControlsShown() const { return !ScrollBar1->isHidden(); }

void TForm2::ShowPageControls(bool shown)
{
    // Without them the window ends at the editor's right edge: the column of the scroll bar is cut
    // off, the editor and the caption of "Write to file" stay whole whatever frame the desktop draws.
    Label2->setVisible(shown);
    Edit2->setVisible(shown);
    ScrollBar1->setVisible(shown);
    FitEditorToOffsets();
}

PageWindow::Commands TForm2::EnabledCommands() const
{
    return {Find1->isEnabled(), Findtext1->isEnabled(), Goto1->isEnabled()};
}

void TForm2::EnableCommands(const Commands& commands)
{
    Find1->setEnabled(commands.find);
    Findtext1->setEnabled(commands.findText);
    Goto1->setEnabled(commands.gotoPosition);
}

void TForm2::FitClientTo(QSize room)
{
    // The editor keeps eight rows at least; below that the window's view scrolls instead.
    const int shortest = HexEditor1->Layout().topMargin + 8 * HexEditor1->Layout().rowHeight;
    const int wanted = std::clamp(kClientHeight - room.height(), 0, std::max(kEditorHeight - shortest, 0));
    const int change = wanted - shortenedBy_;
    if (change == 0)
        return;
    shortenedBy_ = wanted;
    HexEditor1->resize(HexEditor1->width(), kEditorHeight - wanted);
    ScrollBar1->resize(ScrollBar1->width(), kEditorHeight - wanted);
    for (QWidget* below : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Label2),
                           static_cast<QWidget*>(Edit2), static_cast<QWidget*>(CheckBox1)})
        below->move(below->x(), below->y() - change);
    Client()->setFixedHeight(kClientHeight - wanted);
}

void TForm2::dragEnterEvent(QDragEnterEvent* event)
{
    if (OpenDroppedFile)
        AcceptFileDrag(event);
}

void TForm2::dropEvent(QDropEvent* event)
{
    if (OpenDroppedFile)
        TakeFileDrop(event, OpenDroppedFile);
}

void TForm2::ShowPopupMenu(const QPoint& position) { PopupMenu1->popup(HexEditor1->mapToGlobal(position)); }

void TForm2::FormCreate() {}

void TForm2::HexEditor1Click() { RefreshCurrentOffset(); }

void TForm2::HexEditor1KeyUp(int key, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(shift);   // Shift, Control and Alt play no part
    if (!CheckBox1->isChecked())
        return;
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return;   // the cursor moved, nothing was typed
    default:
        break;
    }
    WriteBackEdit();
}

void TForm2::Timer1Timer()
{
    // The last auto-repeat of a held arrow can move the cursor less than a tick before the key is let
    // go: the tick after the release refreshes once more.
    const bool held = HeldArrowKeys::Instance().AnyHeld();
    if (held || refreshAfterRelease_)
        RefreshCurrentOffset();
    refreshAfterRelease_ = held;
}

void TForm2::ScrollBar1Change()
{
    if (PageIndexScaled()) {
        if (pageSetByStep_)
            pageSetByStep_ = false;
        else
            scaledPage_ = static_cast<std::int64_t>(static_cast<__int128>(ScrollBar1->value()) * scaledLast_ / kBarTop);
    }
    PageChange();
}

void TForm2::Offsetmode1Click()
{
    if (Offsetmode1Tag == 0) {
        HexEditor1->SetOffsetDisplay(odDec);
        Offsetmode1Tag = 1;
        Offsetmode1->setText(QStringLiteral("Offset display: decimal"));
    } else if (Offsetmode1Tag == 1) {
        HexEditor1->SetOffsetDisplay(odHex);
        Offsetmode1Tag = 0;
        Offsetmode1->setText(QStringLiteral("Offset display: hexadecimal"));
    }
    Offsetmode1->setProperty("Tag", Offsetmode1Tag);
}

// The find commands refresh the offset field whatever came of the search.
void TForm2::Find1Click()
{
    SearchKind = kSearchKindHexa;
    SearchData();
    RefreshCurrentOffset();
}

void TForm2::Findtext1Click()
{
    SearchKind = kSearchKindText;
    SearchData();
    RefreshCurrentOffset();
}

// F3 and Shift+F3: the pattern of the last search again; with none yet, the last find command asks.
void TForm2::Findnext1Click() { FindAgain(SearchDirection::Forward); }

void TForm2::Findprevious1Click() { FindAgain(SearchDirection::Backward); }

void TForm2::FindAgain(SearchDirection direction)
{
    if (SearchPattern.isEmpty()) {
        SearchKind == kSearchKindText ? Findtext1Click() : Find1Click();
        return;
    }
    SearchAgain(direction);
    RefreshCurrentOffset();
}

// The items do what their keys do in the editor, the write-back of the key's release included.
void TForm2::Undo1Click()
{
    HexEditor1->Undo();
    HexEditor1KeyUp(Qt::Key_Z, Qt::ControlModifier);
}

void TForm2::Redo1Click()
{
    HexEditor1->Redo();
    HexEditor1KeyUp(Qt::Key_Y, Qt::ControlModifier);
}

void TForm2::Copy1Click() { HexEditor1->CopySelectionToClipboard(); }

void TForm2::Goto1Click() { GotoFilePosition(); }
void TForm2::Save1Click() { SaveEditsNow(); }

void TForm2::HexEditor1FileChanged()
{
    Dialogs().ShowMessage(QStringLiteral("%1 a été modifié par un autre programme depuis son ouverture : les parties "
                                         "qui n'étaient pas encore affichées restent illisibles (?\?). Rouvrez-le pour "
                                         "voir son contenu actuel.").arg(HexEditor1->DataFileName()));
}

void TForm2::closeEvent(QCloseEvent* event)
{
    bool close = false;
    RunGuarded([&close] { close = SettleUnwrittenEdits(); });   // a failed save shows its box and keeps the window
    if (!close) {
        event->ignore();
        return;
    }
    ToolWindow::closeEvent(event);
}
void TForm2::Decimaltohexa1Click() { DecimalToHexa(); }
void TForm2::Texttohexa1Click() { TextToHexa(); }
void TForm2::Hexatodec1Click() { HexaToDecimal(); }

}  // namespace tessevo
