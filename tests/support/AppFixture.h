#pragma once
// The program as start-up leaves it, for one test: the five windows created in their order, the
// globals at their start values, the scripted dialogs installed, and a temporary folder of its own.
//
// Use: a member `AppFixture app;`, app.SetUp() in init(), app.TearDown() in cleanup(). TearDown fails the
// test when a file operation left an I/O status that nobody took.

#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace tessevo::test {

class AppFixture {
public:
    void SetUp();
    void TearDown();

    ScriptedDialogs dialogs;

    // ---- The test's folder (see TempFolder) ----
    const TempFolder& Folder() const { return *folder_; }
    QString Path(const QString& name) const { return folder_->Path(name); }
    QString WriteFile(const QString& name, const QByteArray& bytes) const { return folder_->WriteFile(name, bytes); }
    QByteArray ReadFile(const QString& name) const { return folder_->ReadFile(name); }
    QString SparseFile(const QString& name, qint64 size) const { return folder_->SparseFile(name, size); }
    bool Exists(const QString& name) const { return folder_->Exists(name); }

private:
    std::unique_ptr<TempFolder> folder_;
};

// Bytes 0, 1, 2, ... 255, 0, 1, ... of the given length: every offset holds a known value.
QByteArray PatternBytes(qsizetype length, int seed = 0);

// Lets pending events run until the condition holds or the time runs out; returns the condition.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

}  // namespace tessevo::test
