#pragma once
// Whether a tool loop (a copy or a checksum) is running, and the request to end it.
//
// A loop holds a ToolLoopScope while it runs. The main window listens to RunningChanged to disable its
// "Tools" menu; closing the main window during a loop asks the loop to stop after its current block.

#include <QObject>

namespace tessevo {

class ToolLoopState : public QObject {
    Q_OBJECT
public:
    static ToolLoopState& Instance();

    bool Running() const { return depth_ > 0; }
    bool StopRequested() const { return stopRequested_; }
    void RequestStop() { stopRequested_ = true; }
    void Reset();   // for a fresh start: no loop, no request

signals:
    void RunningChanged(bool running);

private:
    friend class ToolLoopScope;
    int depth_ = 0;
    bool stopRequested_ = false;
};

class ToolLoopScope {
public:
    ToolLoopScope();
    ~ToolLoopScope();
    ToolLoopScope(const ToolLoopScope&) = delete;
    ToolLoopScope& operator=(const ToolLoopScope&) = delete;
};

inline bool ToolLoopRunning() { return ToolLoopState::Instance().Running(); }
inline bool ToolLoopStopRequested() { return ToolLoopState::Instance().StopRequested(); }

}  // namespace tessevo
