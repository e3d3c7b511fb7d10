/*
 * Builds the Extract window and keeps its fields, progress bar and map window in step with a
 * running copy or retry. The constructor makes one watcher for each kind of run and installs it,
 * and from then on the run's reports reach the window through these objects. Both watchers hand
 * map events to FollowRescue, ShowReading and EndRescue, which pass them to the map window if
 * there is one and otherwise keep what one opened later will need. The menu handlers start a run
 * with the file names held by the shared dialogs, or change the settings a run uses.
 */
#include "tools/Form3.h"

#include "core/CommandBoundary.h"
#include "core/Numbers.h"
#include "core/SharedState.h"
#include "platform/FileDialogs.h"
#include "platform/ProgressBar.h"
#include "platform/ToolLoop.h"
#include "platform/UpDown.h"
#include "core/DialogServices.h"
#include "tools/Extract.h"
#include "tools/MapWindow.h"
#include "tools/Retry.h"

#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace tessevo {

TForm3* Form3 = nullptr;

namespace {

// A rescue's map, passed on to the window (and so to its map window) as the rescue goes; the counters
// below fill in the rest of Watcher, the rescue's own watcher.
template <class Watcher>
class Form3Feed : public Watcher {
public:
    // Keeps a reference only, so the window must outlive the watcher; the window holds both
    // watchers itself.
    explicit Form3Feed(TForm3& window) : window_(window) {}
    void MapBegun(const RescueMap& map, std::int64_t from, std::int64_t to) override
    {
        // The map's address is passed on, not a copy, so the map has to stay alive until MapEnded,
        // where EndRescue may still read it.
        window_.FollowRescue(&map, from, to);
    }
    void Reading(std::int64_t position) override { window_.ShowReading(position); }
    void MapEnded() override { window_.EndRescue(); }

protected:
    TForm3& window_;
};

// The copy's counters in the window's fields and bar.
class Form3Counters : public Form3Feed<ExtractWatcher> {
public:
    explicit Form3Counters(TForm3& window) : Form3Feed(window) {}
    void ShowWindow() override { window_.ShowInFront(); }
    void Started(std::int64_t bytesToRead) override
    {
        window_.Edit9->setText(DecimalText64(bytesToRead));
        // The bar is scaled in bytes, so Counters can give it the byte count as it stands.
        window_.ProgressBar1->SetMax(bytesToRead);
    }
    void BlockUnreadable(std::int64_t errorOffset, std::int64_t bytesFilled) override
    {
        window_.Edit12->setText(DecimalText64(errorOffset));
        window_.Edit13->setText(DecimalText64(bytesFilled));
    }
    void Counters(std::int64_t position, std::int64_t bytesWritten) override
    {
        window_.Edit10->setText(DecimalText64(position));
        window_.Edit11->setText(DecimalText64(bytesWritten));
        window_.ProgressBar1->SetPosition(bytesWritten);
    }
    void Ended(const QString& mapLine) override { window_.Edit2->setText(mapLine); }
};

// The retry's counters: "Bytes To read" the bytes not rescued when it starts, "Current offset" the
// position read, "Bytes written" the bytes rescued, "Bytes filled" those still holding filler; the bar
// the share rescued. Closing the window stops the retry.
class Form3RetryCounters : public QObject, public Form3Feed<RetryWatcher> {
public:
    // The event filter is how this object learns of a close, and the reason it is a QObject as
    // well as a watcher.
    explicit Form3RetryCounters(TForm3& window) : Form3Feed(window) { window_.installEventFilter(this); }
    void Started(std::int64_t bytesToRead) override
    {
        // A close seen during an earlier retry leaves the flag set, and without this reset the
        // next retry would be told to stop at once.
        closed_ = false;
        window_.Edit9->setText(DecimalText64(bytesToRead));
        window_.ProgressBar1->SetMax(bytesToRead);
    }
    void Counters(std::int64_t position, std::int64_t rescued, std::int64_t stillBad) override
    {
        window_.Edit10->setText(DecimalText64(position));
        window_.Edit11->setText(DecimalText64(rescued));
        window_.Edit13->setText(DecimalText64(stillBad));
        window_.ProgressBar1->SetPosition(rescued);
    }
    // The close itself interrupts nothing: the retry has to ask here to learn of it.
    bool StopWanted() override { return closed_; }
    void Ended(const QString& line) override { window_.Edit2->setText(line); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A close with no retry running is ignored. The event is only observed and goes on to the
        // window, which handles it as usual.
        if (watched == &window_ && event->type() == QEvent::Close && RetryBytesRunning())
            closed_ = true;
        return QObject::eventFilter(watched, event);
    }

private:
    bool closed_ = false;
};

QString PassesCaption(int passes) { return QStringLiteral("Passes: %1").arg(passes); }

}  // namespace

TForm3::TForm3(QWidget* parent) : ToolWindow(QStringLiteral("Extract"), 273, 222, parent)
{
    setObjectName(QStringLiteral("Form3"));
    PlaceFrameAt({696, 16});
    Edit2 = AddEdit("Edit2", 16, 8, 241, 21);
    Edit1 = AddEdit("Edit1", 16, 40, 105, 21, QStringLiteral("Bytes To read"));
    Edit9 = AddEdit("Edit9", 152, 40, 105, 21);
    Edit3 = AddEdit("Edit3", 16, 64, 105, 21, QStringLiteral("Current offset"));
    Edit10 = AddEdit("Edit10", 152, 64, 105, 21);
    Edit4 = AddEdit("Edit4", 16, 88, 105, 21, QStringLiteral("Bytes written"));
    Edit11 = AddEdit("Edit11", 152, 88, 105, 21);
    Edit5 = AddEdit("Edit5", 16, 112, 105, 21, QStringLiteral("Error offset"));
    Edit12 = AddEdit("Edit12", 152, 112, 105, 21);
    Edit6 = AddEdit("Edit6", 16, 136, 105, 21, QStringLiteral("Bytes filled"));
    Edit13 = AddEdit("Edit13", 152, 136, 105, 21);
    // The fields that hold a caption take no focus: the caret never stands in them.
    for (QLineEdit* caption : {Edit1, Edit3, Edit4, Edit5, Edit6})
        caption->setFocusPolicy(Qt::NoFocus);

    UpDown1 = new TUpDown(Client());
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->setGeometry(152, 168, 17, 21);
    // The position becomes a shift count in UpDown1Click, so the upper limit must stay at 30 or
    // less for the result to be a positive 32-bit number.
    UpDown1->SetRange(0, kMaxUpDownPosition);
    UpDown1->SetPosition(0);
    Edit8 = AddEdit("Edit8", 176, 168, 81, 21);

    ProgressBar1 = new TProgressBar(Client());
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(16, 200, 241, 17);
    // A placeholder scale, replaced by the byte count when a run reports Started.
    ProgressBar1->SetMax(100);
    ProgressBar1->SetPosition(0);

    MainMenu1 = MenuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    Extract1 = MainMenu1->addAction(QStringLiteral("Extract!"));
    Extract1->setObjectName(QStringLiteral("Extract1"));
    Retry1 = MainMenu1->addAction(QStringLiteral("Retry!"));
    Retry1->setObjectName(QStringLiteral("Retry1"));
    // The rescue's settings in a menu of their own: the menu bar holds no more within the window's
    // width, and a check item shows its mark only in a menu.
    Options1 = MainMenu1->addMenu(QStringLiteral("Options"));
    Options1->setObjectName(QStringLiteral("Options1"));
    Skipahead1 = Options1->addAction(QStringLiteral("Skip ahead"));
    Skipahead1->setObjectName(QStringLiteral("Skipahead1"));
    Skipahead1->setCheckable(true);
    // Set before the toggled signal is connected, so showing the current setting does not write it
    // back.
    Skipahead1->setChecked(SkipAheadOn());
    Passes1 = Options1->addAction(PassesCaption(Passes1Tag));
    Passes1->setObjectName(QStringLiteral("Passes1"));
    Passes1->setProperty("Tag", Passes1Tag);
    Map1 = MainMenu1->addAction(QStringLiteral("Map"));
    Map1->setObjectName(QStringLiteral("Map1"));

    connect(UpDown1, &TUpDown::Click, this, Guarded(this, &TForm3::UpDown1Click));
    connect(Extract1, &QAction::triggered, this, Guarded(this, &TForm3::Extract1Click));
    connect(Retry1, &QAction::triggered, this, Guarded(this, &TForm3::Retry1Click));
    connect(Passes1, &QAction::triggered, this, Guarded(this, &TForm3::Passes1Click));
    // Connected to toggled rather than triggered, so a change made by code through setChecked
    // reaches the setting too.
    connect(Skipahead1, &QAction::toggled, this, Guarded(this, &TForm3::Skipahead1Click));
    connect(Map1, &QAction::triggered, this, Guarded(this, &TForm3::Map1Click));
    // A copy cannot be started again while one runs.
    connect(&ToolLoopState::Instance(), &ToolLoopState::RunningChanged, Extract1,
            [this](bool running) { Extract1->setEnabled(!running); });
    // The action is the connection's context object, so Qt drops the connection when the action is
    // destroyed.
    connect(&ToolLoopState::Instance(), &ToolLoopState::RunningChanged, Retry1,
            [this](bool running) { Retry1->setEnabled(!running); });

    // Installed only after the widgets exist, because a report writes straight into them.
    watcher_ = std::make_unique<Form3Counters>(*this);
    SetExtractWatcher(watcher_.get());
    retryWatcher_ = std::make_unique<Form3RetryCounters>(*this);
    SetRetryWatcher(retryWatcher_.get());

    FormCreate();
}

TForm3::~TForm3()
{
    // Both watchers are withdrawn before their objects are destroyed, so no later run reports to a
    // dead one. The map window was made without a parent, so Qt does not delete it and it is
    // deleted here by hand.
    UnsetRetryWatcher(retryWatcher_.get());
    UnsetExtractWatcher(watcher_.get());
    delete mapWindow_;
}

void TForm3::FormCreate() { Edit8->setText(QStringLiteral("32768")); }

void TForm3::UpDown1Click()
{
    // The size is two to the power of the position: 0 gives 1, 9 gives 512 and 15 gives 32768.
    ChunkSize = std::int32_t(1) << UpDown1->Position();
    Edit8->setText(DecimalText(ChunkSize));
}

void TForm3::Skipahead1Click() { SetSkipAhead(Skipahead1->isChecked()); }

void TForm3::Extract1Click()
{
    if (ToolLoopRunning())
        return;
    // Asks for nothing: the names are those the dialogs hold now, and the range is the stored
    // StartByte and EndByte.
    ExtractBytes(OpenDialog1->FileName, SaveDialog1->FileName);
}

// Makes the map window on first use and brings it up to date. A rescue still being followed takes
// precedence over the kept map of an earlier one.
TMapWindow* TForm3::MapWindow()
{
    if (!mapWindow_) {
        mapWindow_ = new TMapWindow;
        // Made while a rescue runs: it shows that rescue from now on.
        if (followed_.map) {
            mapWindow_->FollowRescue(followed_.map, followed_.from, followed_.to);
            mapWindow_->ShowReading(followed_.reading);
        } else if (lastMap_) {
            // Made after a rescue: it shows the map that rescue ended with.
            mapWindow_->FollowRescue(&*lastMap_, lastFrom_, lastTo_);
            // The window was given the address of lastMap_, so it must be told the rescue is over
            // before the reset below destroys that map.
            mapWindow_->EndRescue();
            lastMap_.reset();
        }
    }
    return mapWindow_;
}

void TForm3::FollowRescue(const RescueMap* map, std::int64_t from, std::int64_t to)
{
    // Recorded even when a map window exists; -1 means no position has been reported yet.
    followed_ = {map, from, to, -1};
    if (mapWindow_)
        mapWindow_->FollowRescue(map, from, to);
}

void TForm3::ShowReading(std::int64_t position)
{
    followed_.reading = position;
    if (mapWindow_)
        mapWindow_->ShowReading(position);
}

void TForm3::EndRescue()
{
    if (mapWindow_)
        mapWindow_->EndRescue();
    else if (followed_.map) {
        // Copied because the rescue's own map can change with the next run. Needed only without a
        // map window, since an open one has followed the rescue itself.
        lastMap_ = *followed_.map;
        lastFrom_ = followed_.from;
        lastTo_ = followed_.to;
    }
    // A null map marks that no rescue is being followed, which sends MapWindow to lastMap_. It
    // must come after the copy above, which reads through followed_.
    followed_ = {};
}

void TForm3::Map1Click()
{
    // Fetched first because the dialog preset below belongs to the map window. For a destination
    // named disk.img the preset is disk.img.map.
    TMapWindow* window = MapWindow();
    // Till a map file is shown, the map's dialog opens on the map beside the destination.
    if (window->ShownFile().isEmpty() && !SaveDialog1->FileName.isEmpty())
        window->OpenDialog2.FileName = MapFileName(SaveDialog1->FileName);
    window->ShowInFront();
}

void TForm3::Retry1Click()
{
    if (ToolLoopRunning())
        return;
    RetryBytes(OpenDialog1->FileName, SaveDialog1->FileName, Passes1Tag);
}

void TForm3::Passes1Click()
{
    const std::int32_t passes = ParseInteger(Dialogs().InputBox(
        QStringLiteral("Retry!"), QStringLiteral("Passes de relecture des secteurs illisibles (0 à %1)").arg(kMostRetryPasses),
        DecimalText(Passes1Tag)));
    // A count out of range is refused, not clamped, and the former one stays in force; 0 is
    // accepted.
    if (passes < 0 || passes > kMostRetryPasses) {
        Dialogs().ShowMessage(QStringLiteral("Passes de relecture : de 0 à %1").arg(kMostRetryPasses));
        return;
    }
    // The member is what Retry1Click passes on; the property and the caption mirror it, so the
    // three change together.
    Passes1Tag = passes;
    Passes1->setProperty("Tag", Passes1Tag);
    Passes1->setText(PassesCaption(Passes1Tag));
}

}  // namespace tessevo
