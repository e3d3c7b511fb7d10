#pragma once
// The program as start-up leaves it, for one test: the five windows created in their order, the
// globals at their start values, the scripted dialogs installed, and a temporary folder of its own.
//
// Use: a member `AppFixture app;`, app.SetUp() in init(), app.TearDown() in cleanup(). TearDown fails the
// test when a file operation left an I/O status that nobody took.

#include "support/ScriptedDialogs.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tessevo::test {

class AppFixture {
public:
    void SetUp();
    void TearDown();

    ScriptedDialogs dialogs;

    // ---- The test's folder ----
    QString Path(const QString& name) const;                    // a name inside the folder
    QString WriteFile(const QString& name, const QByteArray& bytes) const;   // returns the full path
    QByteArray ReadFile(const QString& name) const;             // by name in the folder or full path
    // A file of that size made of a hole: no data is written, so sizes of 2 GiB and more cost nothing.
    QString SparseFile(const QString& name, qint64 size) const;
    bool Exists(const QString& name) const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

// Bytes 0, 1, 2, ... 255, 0, 1, ... of the given length: every offset holds a known value.
QByteArray PatternBytes(qsizetype length, int seed = 0);

// Lets pending events run until the condition holds or the time runs out; returns the condition.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

}  // namespace tessevo::test
