#pragma once
// The private folder where Qt's file dialogs keep their state for one run (tessevo-dialogs-XXXXXX in
// the temporary folder, $TMPDIR or /tmp), and the removal of those that runs which did not end
// normally left behind (a kill, the display gone).
//
// A run holds an exclusive lock (flock) on a file "lock" inside its folder for as long as it keeps the
// folder; the system lets the lock go when the process ends, however it ends. A folder whose lock
// nobody holds was left by a run that is over.

#include <QString>

#include <memory>

class QTemporaryDir;

namespace tessevo {

class DialogStateFolder {
public:
    // Makes the folder (private to the user) and takes its lock. Without a temporary folder it is not
    // valid; where the lock cannot be taken the folder still serves, unlocked.
    DialogStateFolder();
    // Removes the folder, then lets its lock go.
    ~DialogStateFolder();
    DialogStateFolder(const DialogStateFolder&) = delete;
    DialogStateFolder& operator=(const DialogStateFolder&) = delete;

    bool IsValid() const;
    QString Path() const;   // empty when not valid

private:
    std::unique_ptr<QTemporaryDir> folder_;
    int lock_ = -1;   // the descriptor that holds the lock, or -1
};

// Removes, from that temporary folder, the dialog folders that ended runs of this user left: only a
// real folder (not a link) of this user's own, whose lock file is there and held by nobody. A folder of
// another user, of a living run, or without a lock file (nothing tells whether its run is over) is left
// as it is. Returns how many were removed.
int RemoveLeftDialogStateFolders(const QString& temporaryFolder);

}  // namespace tessevo
