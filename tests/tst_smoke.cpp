// A first pass over the seams every other test stands on: the fixture, the scripted dialogs, the
// faulty system and the driver of the real dialogs.

#include "support/AppFixture.h"
#include "support/FaultySystem.h"
#include "support/ModalDriver.h"

#include "app/Form1.h"
#include "core/SharedState.h"
#include "platform/QtDialogServices.h"
#include "tools/Extract.h"
#include "tools/Form3.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

using namespace tessevo;
using namespace tessevo::test;

// Drives extraction from start to finish three ways: through the menu actions with scripted
// answers, by a direct call with a read fault injected, and through real dialogs worked by
// ModalDriver. Each test writes a patterned source file, extracts from it and compares the output
// with the same pattern cut or altered in memory. The fixture is set up and torn down around each
// test, and answers or driver steps must be queued before the action that opens the dialogs.
class tst_Smoke : public QObject {
    Q_OBJECT
    AppFixture app;

private slots:
    void init() { app.SetUp(); }
    void cleanup() { app.TearDown(); }

    void extractWithScriptedDialogs()
    {
        const QString source = app.WriteFile("src.bin", PatternBytes(100000));
        app.dialogs.AnswerFile(source);
        app.dialogs.AnswerPrompt("10");
        app.dialogs.AnswerPrompt("20");
        app.dialogs.AnswerFile(app.Path("out.bin"));
        Form1->Extract1->trigger();
        QVERIFY(Form3->isVisible());
        Form3->Extract1->trigger();
        // The second answer is an end offset that is itself left out: 10 and 20 give the ten bytes
        // at offsets 10 to 19.
        QCOMPARE(app.ReadFile("out.bin"), PatternBytes(100000).mid(10, 10));
        QCOMPARE(ChunkSize, 1);
        QVERIFY(app.dialogs.unexpected.isEmpty());
    }

    void unreadableBlockThroughFaultySystem()
    {
        const QByteArray bytes = PatternBytes(100000);
        const QString source = app.WriteFile("src.bin", bytes);
        FaultySystem faults;
        // Offset 40000 lies in the second 32768-byte block, at 32768 to 65535, so one bad spot
        // costs that whole block. It is filled with the character '0', not with zero bytes, and
        // the data after it keeps its offsets.
        faults.FailReads(source, 40000, 1);
        ExtractBytes(source, app.Path("out.bin"));
        QByteArray expected = bytes;
        expected.replace(32768, 32768, QByteArray(32768, '0'));
        QCOMPARE(app.ReadFile("out.bin").size(), expected.size());
        QVERIFY(app.ReadFile("out.bin") == expected);
        // Both fields expect 32768 because the lost block's start equals its length.
        QCOMPARE(Form3->Edit13->text(), QString("32768"));
        QCOMPARE(Form3->Edit12->text(), QString("32768"));
        // The failed read must not leave a file open.
        QCOMPARE(faults.OpenFiles(), 0);
    }

    void extractThroughRealDialogs()
    {
        QtDialogServices real;
        SetDialogs(&real);
        const QString source = app.WriteFile("src.bin", PatternBytes(5000));
        ModalDriver driver;
        driver.Then(ModalDriver::TypeFileName(source))
            .Then(ModalDriver::TypeAndConfirm("100"))
            .Then(ModalDriver::TypeAndConfirm("0"))
            .Then(ModalDriver::TypeFileName(app.Path("copy")));
        // The driver has to be running before the trigger, since a modal dialog holds up trigger()
        // until it is answered.
        driver.Start();
        Form1->Extract1->trigger();
        QVERIFY2(driver.Done(), qPrintable(driver.log.join(" | ")));
        // The name was typed without a suffix, so .dmp is added.
        QCOMPARE(SaveDialog1->FileName, app.Path("copy.dmp"));
        Form3->Extract1->trigger();
        // An end of 0 means up to the end of the file, here 4900 bytes from offset 100.
        QCOMPARE(app.ReadFile("copy.dmp"), PatternBytes(5000).mid(100));
        // The real services are local to this test, so the fixture's dialogs go back in before
        // they are destroyed.
        SetDialogs(&app.dialogs);
    }
};

QTEST_MAIN(tst_Smoke)
#include "tst_smoke.moc"
