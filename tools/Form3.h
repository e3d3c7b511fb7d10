#pragma once
// The Extract window: the counters of a byte-range copy, its progress bar, the block-size control, the
// command "Extract!" that starts the copy, and "Retry!" that reads again what the copy's map marks
// unreadable, with the number of retry passes its item "Passes" sets.

#include "core/RescueMap.h"
#include "platform/ToolWindow.h"
#include "tools/Extract.h"
#include "tools/Retry.h"

#include <memory>
#include <optional>

class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;

namespace tessevo {

class TMapWindow;
class TProgressBar;
class TUpDown;

class TForm3 : public ToolWindow {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    QLineEdit* Edit1;    // "Bytes To read"
    QLineEdit* Edit2;    // free text, emptied when a copy ends normally
    QLineEdit* Edit3;    // "Current offset"
    QLineEdit* Edit4;    // "Bytes written"
    QLineEdit* Edit5;    // "Error offset"
    QLineEdit* Edit6;    // "Bytes filled"
    QLineEdit* Edit8;    // block size last chosen with UpDown1
    QLineEdit* Edit9;    // bytes to read
    QLineEdit* Edit10;   // current position in the source
    QLineEdit* Edit11;   // bytes written
    QLineEdit* Edit12;   // source position at the last unreadable block
    QLineEdit* Edit13;   // bytes filled in place of unreadable blocks
    TUpDown* UpDown1;
    TProgressBar* ProgressBar1;
    QMenuBar* MainMenu1;
    QAction* Extract1;   // "Extract!"
    QAction* Retry1;     // "Retry!"
    QAction* Passes1;    // "Passes: N", the retry passes after the scraping; its Tag holds N
    int Passes1Tag = kDefaultRetryPasses;
    QMenu* Options1;     // "Options": the rescue's settings, Skip ahead and Passes
    QAction* Skipahead1; // "Skip ahead": checked, a copy skips ahead after an unreadable block
    QAction* Map1;       // "Map": shows MapWindow()

    ~TForm3() override;

    // The largest position of UpDown1: 2^16 is the size of the copy's block buffer.
    static constexpr int kMaxUpDownPosition = 16;

    // The picture of the rescue's map, a window of its own (not modal): made on first use (start-up makes
    // the five windows alone), destroyed with this one. A rescue feeds it through FollowRescue().
    TMapWindow* MapWindow();

    // ---- The running rescue (the copy's or the retry's), as their watchers tell it ----
    // The Map window follows it when it is there, and from its making when it is made while the rescue
    // runs; none is made to follow it. ShowReading costs a store or two at every read.
    void FollowRescue(const RescueMap* map, std::int64_t from, std::int64_t to);
    void ShowReading(std::int64_t position);
    void EndRescue();
    // The map of the rescue under way; nullptr when none runs.
    const RescueMap* FollowedRescue() const { return followed_.map; }

private:
    struct Followed {
        const RescueMap* map = nullptr;
        std::int64_t from = 0;
        std::int64_t to = 0;
        std::int64_t reading = -1;
    };
    Followed followed_;
    // The map the last rescue ended with, while no Map window was there to keep it: a window made later
    // shows it.
    std::optional<RescueMap> lastMap_;
    std::int64_t lastFrom_ = 0, lastTo_ = 0;
    std::unique_ptr<ExtractWatcher> watcher_;   // the copy's counters shown in the fields and the bar
    std::unique_ptr<RetryWatcher> retryWatcher_;   // the retry's, and the window's close that stops it
    TMapWindow* mapWindow_ = nullptr;

public slots:
    void FormCreate();
    void UpDown1Click();
    void Extract1Click();
    void Retry1Click();
    void Passes1Click();
    void Skipahead1Click();
    void Map1Click();
};

extern TForm3* Form3;

}  // namespace tessevo
