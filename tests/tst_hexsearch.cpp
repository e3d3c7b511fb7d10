// The hex editor window's "Find hexa" and "Find text": the prompt, the entry's reading, the match
// selected with the cursor on its last byte, "Data not found.", the refresh of the current-offset field,
// the entry the two commands share, the search of one page in sector mode, and when the items are on.

#include "support/AppFixture.h"
#include "support/ReadRecorder.h"
#include "support/HexEditSupport.h"

#include "app/Form1.h"
#include "core/SharedState.h"
#include "hexedit/Form2.h"
#include "hexedit/Search.h"
#include "platform/hexeditor/THexEditor.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QProgressDialog>
#include <QElapsedTimer>
#include <QTest>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// 4096 bytes of filler that holds none of the tests' patterns, with texts and bytes put at known places.
QByteArray SearchFile()
{
    QByteArray bytes(4096, '.');
    auto put = [&](int at, const QByteArray& what) { bytes.replace(at, what.size(), what); };
    put(100, QByteArray::fromHex("deadbeef"));
    put(200, QByteArray::fromHex("0abc"));
    put(300, QByteArray::fromHex("001f"));
    put(400, QByteArray::fromHex("1f"));
    put(500, "HELLO");
    put(600, "hello");
    put(700, QByteArray::fromHex("0e"));
    put(800, "THELLO");
    put(900, "\xC9t\xC9");   // ÉtÉ
    put(1000, "abababa");
    put(1100, "Zz");
    return bytes;
}

}  // namespace

class tst_HexSearch : public QObject {
    Q_OBJECT
    AppFixture app;

    void Open(const QString& path, std::uint8_t mode)
    {
        OpenInHexEditor(app, path, mode);
        QVERIFY(Form2->isVisible());
    }
    void OpenNormal(const QByteArray& bytes) { Open(app.WriteFile(QStringLiteral("data.bin"), bytes), 1); }

    static THexEditor* Editor() { return Form2->HexEditor1; }

    // Runs "Find hexa" (or "Find text") answering the prompt with entry.
    void Find(const QString& entry, bool text = false)
    {
        app.dialogs.AnswerPrompt(entry);
        (text ? Form2->Findtext1 : Form2->Find1)->trigger();
    }

    // The selection as first and last byte, the cursor on one of them.
    static QPair<qint64, qint64> Selection()
    {
        return {std::min(Editor()->SelStart(), Editor()->SelEnd()), std::max(Editor()->SelStart(), Editor()->SelEnd())};
    }

private slots:
    void init() { app.SetUp(); }
    void cleanup() { app.TearDown(); }

    // ---- The entry's reading, through the command ----

    void findHexa_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<qint64>("first");   // -1: "Data not found."; -2: no search, no message
        QTest::addColumn<qint64>("last");
        QTest::newRow("de ad-BE:ef: DE AD BE EF") << "de ad-BE:ef" << qint64(100) << qint64(103);
        QTest::newRow("abc: 0A BC") << "abc" << qint64(200) << qint64(201);
        QTest::newRow("0x1F: 00 1F") << "0x1F" << qint64(300) << qint64(301);
        QTest::newRow("$1F: 1F") << "$1F" << qint64(301) << qint64(301);
        QTest::newRow("Thello: hello ignoring case") << "Thello" << qint64(500) << qint64(504);
        QTest::newRow("thello: hello with exact case") << "thello" << qint64(600) << qint64(604);
        QTest::newRow(" Thello: the byte 0E") << " Thello" << qint64(700) << qint64(700);
        QTest::newRow("t and ÉtÉ: Windows-1252 text with exact case") << QStringLiteral("t\u00C9t\u00C9")
                                                                       << qint64(900) << qint64(902);
        QTest::newRow("T and étÉ: letters beyond A-Z fold") << QStringLiteral("T\u00E9T\u00C9") << qint64(900)
                                                             << qint64(902);
        QTest::newRow("t and étÉ: not with exact case") << QStringLiteral("t\u00E9t\u00C9") << qint64(-1)
                                                         << qint64(-1);
        QTest::newRow("not there") << "cafebabe" << qint64(-1) << qint64(-1);
        QTest::newRow("zz: no digit") << "zz" << qint64(-2) << qint64(-2);
        QTest::newRow("a lone minus") << "-" << qint64(-2) << qint64(-2);
        QTest::newRow("T alone") << "T" << qint64(-2) << qint64(-2);
    }

    void findHexa()
    {
        QFETCH(QString, entry);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        OpenNormal(SearchFile());
        Editor()->SetSelStart(50);
        app.dialogs.Clear();
        Find(entry);

        const QList<ShownBox> prompts = app.dialogs.OfKind(ShownBox::Kind::Prompt);
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].caption, QStringLiteral("Find Data"));
        QCOMPARE(prompts[0].text, QStringLiteral("Search hexa (ignore case)"));
        QCOMPARE(prompts[0].value, QString());
        QCOMPARE(SearchEntry, entry);   // kept as typed, offered next time
        if (first >= 0) {
            QCOMPARE(app.dialogs.Messages(), QStringList());
            QCOMPARE(Editor()->CursorOffset(), last);
            QCOMPARE(Selection(), qMakePair(first, last));
            QCOMPARE(Editor()->SelEnd(), first);
        } else {
            QCOMPARE(app.dialogs.Messages(),
                     first == -1 ? QStringList{QStringLiteral("Data not found.")} : QStringList());
            QCOMPARE(Editor()->CursorOffset(), qint64(50));
            QVERIFY(!Editor()->HasSelection());
        }
        // The field shows the cursor's file position whatever came of it.
        QCOMPARE(Form2->Edit1->text(), QStringLiteral("$") + QString::number(Editor()->CursorOffset(), 16).toUpper());

        // The entry is offered again.
        app.dialogs.Clear();
        app.dialogs.CancelPrompt();
        Form2->Find1->trigger();
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Prompt).value(0).value, entry);
    }

    // "Find text" puts T in front: it always ignores case, and Thello is six characters.
    void findTextIgnoresCase()
    {
        OpenNormal(SearchFile());
        Editor()->SetSelStart(0);
        app.dialogs.Clear();
        Find(QStringLiteral("Thello"), true);
        const QList<ShownBox> prompts = app.dialogs.OfKind(ShownBox::Kind::Prompt);
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].caption, QStringLiteral("Find Data"));
        QCOMPARE(prompts[0].text, QStringLiteral("Search text (ignore case)"));
        QCOMPARE(Selection(), qMakePair(qint64(800), qint64(805)));
        QCOMPARE(Form2->Edit1->text(), QStringLiteral("$325"));
        QCOMPARE(SearchEntry, QStringLiteral("Thello"));
        // Digits are text here.
        Editor()->SetSelStart(0);
        Find(QStringLiteral("zZ"), true);
        QCOMPARE(Selection(), qMakePair(qint64(1100), qint64(1101)));
    }

    // One entry for both commands.
    void theCommandsShareTheEntry()
    {
        OpenNormal(SearchFile());
        Find(QStringLiteral("deadbeef"));
        app.dialogs.Clear();
        app.dialogs.CancelPrompt();
        Form2->Findtext1->trigger();
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Prompt).value(0).value, QStringLiteral("deadbeef"));
        app.dialogs.Clear();
        Find(QStringLiteral("hello"), true);
        app.dialogs.CancelPrompt();
        Form2->Find1->trigger();
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Prompt).value(1).value, QStringLiteral("hello"));
    }

    // ---- Where the search looks ----

    void fromTheCursorOnWithoutWrapping()
    {
        OpenNormal(SearchFile());
        // Beginning before the cursor: not found, nothing moves. The busy pointer of the scan is gone
        // by the time the message shows.
        Editor()->SetSelStart(101);
        bool busyDuringMessage = true;
        app.dialogs.onBox = [&](const ShownBox&) { busyDuringMessage = QApplication::overrideCursor() != nullptr; };
        Find(QStringLiteral("deadbeef"));
        QCOMPARE(app.dialogs.Messages(), QStringList{QStringLiteral("Data not found.")});
        QVERIFY(!busyDuringMessage);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(Editor()->CursorOffset(), qint64(101));
        // From the first byte itself: found.
        app.dialogs.Clear();
        Editor()->SetSelStart(100);
        Find(QStringLiteral("deadbeef"));
        QCOMPARE(app.dialogs.Messages(), QStringList());
        QCOMPARE(Selection(), qMakePair(qint64(100), qint64(103)));
    }

    void runningPastTheEndIsNotFound()
    {
        QByteArray bytes = SearchFile();
        bytes.replace(4094, 2, "\xCA\xFE");
        OpenNormal(bytes);
        Editor()->SetSelStart(4000);
        Find(QStringLiteral("cafe"));
        QCOMPARE(Selection(), qMakePair(qint64(4094), qint64(4095)));
        Editor()->SetSelStart(4000);
        Find(QStringLiteral("cafeba"));
        QCOMPARE(app.dialogs.Messages(), QStringList{QStringLiteral("Data not found.")});
    }

    void repeatingFindsTheNext()
    {
        OpenNormal(SearchFile());
        Editor()->SetSelStart(990);
        // Two occurrences of aba share a byte: the second begins on the first one's last byte.
        Find(QStringLiteral("taba"));
        QCOMPARE(Selection(), qMakePair(qint64(1000), qint64(1002)));
        Find(QStringLiteral("taba"));
        QCOMPARE(Selection(), qMakePair(qint64(1002), qint64(1004)));
        Find(QStringLiteral("taba"));
        QCOMPARE(Selection(), qMakePair(qint64(1004), qint64(1006)));
        // A one-byte pattern: the byte under the cursor is found again.
        Find(QStringLiteral("ta"));
        QCOMPARE(Selection(), qMakePair(qint64(1006), qint64(1006)));
        Find(QStringLiteral("ta"));
        QCOMPARE(Selection(), qMakePair(qint64(1006), qint64(1006)));
        QCOMPARE(app.dialogs.Messages(), QStringList());
    }

    void cancelOrEmptySearchesNothingButRefreshesTheField()
    {
        OpenNormal(SearchFile());
        Editor()->SetSelStart(0x1F4);
        Form2->Edit1->setText(QStringLiteral("stale"));
        app.dialogs.CancelPrompt();
        Form2->Find1->trigger();
        QCOMPARE(Form2->Edit1->text(), QStringLiteral("$1F4"));
        Form2->Edit1->setText(QStringLiteral("stale"));
        Find(QString());
        QCOMPARE(Form2->Edit1->text(), QStringLiteral("$1F4"));
        QCOMPARE(app.dialogs.Messages(), QStringList());
        QCOMPARE(Editor()->CursorOffset(), qint64(0x1F4));
    }

    // A search that takes long shows its progress after about 0.3 s (the busy pointer staying), and
    // Escape stops it: no box, the cursor where it was. Reads are slowed to make it long.
    void aLongSearchShowsItsProgressAndStopsOnEscape_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Find hexa") << "find";
        QTest::newRow("F3, the next one") << "next";
        QTest::newRow("Shift+F3, the one before") << "previous";
    }
    void aLongSearchShowsItsProgressAndStopsOnEscape()
    {
        QFETCH(QString, how);
        const QString path = app.SparseFile(QStringLiteral("large.bin"), qint64(512) << 20);
        OpenInHexEditor(app, path, 1, 1);   // over 10,000,000 bytes: confirmed
        QVERIFY(Form2->isVisible());
        Editor()->SetSelStart(how == "previous" ? Editor()->ByteCount() - 1 : 0);
        if (how != "find") {
            Find(QStringLiteral("00"));   // the pattern the next finds look for: found at once
            Editor()->SetSelStart(how == "previous" ? Editor()->ByteCount() - 1 : 100);
            SearchPattern = QByteArray("\x12\x34\x56", 3);   // now one found nowhere
        }
        const qint64 before = Editor()->SelStart();
        QString label;
        bool busy = false;
        ReadRecorder reads;
        reads.beforeRead = [&](const RecordedRead&) {
            if (!label.isEmpty())
                return;   // stopped: whatever reads are left, at full speed
            QTest::qSleep(40);
            auto* box = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (!box || !label.isEmpty())
                return;
            label = box->labelText();
            busy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            QTest::keyClick(box, Qt::Key_Escape);
        };
        QElapsedTimer clock;
        clock.start();
        app.dialogs.Clear();
        if (how == "find")
            Find(QStringLiteral("123456"));
        else
            SearchAgain(how == "next" ? SearchDirection::Forward : SearchDirection::Backward);
        QCOMPARE(label, QStringLiteral("Recherche en cours... (Échap pour arrêter)"));
        QVERIFY(busy);
        QVERIFY(clock.elapsed() < 20000);   // stopped, not read to the end (about 128 reads of 40 ms)
        QVERIFY(app.dialogs.Messages().isEmpty());
        QCOMPARE(Editor()->SelStart(), before);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void emptyFileAsksNothing()
    {
        OpenNormal(QByteArray());
        app.dialogs.Clear();
        Form2->Find1->trigger();
        Form2->Findtext1->trigger();
        QCOMPARE(app.dialogs.shown.size(), 0);
        QCOMPARE(Form2->Edit1->text(), QStringLiteral("$0"));
    }

    // In sector mode only the page in the editor is searched; the field counts from the file's start.
    void sectorModeSearchesThePage()
    {
        QByteArray bytes(4096, '.');
        bytes.replace(2 * 512 + 10, 4, "\xDE\xAD\xBE\xEF");
        bytes.replace(3 * 512 + 20, 4, "\xCA\xFE\xBA\xBE");
        const QString path = app.WriteFile(QStringLiteral("sectors.bin"), bytes);
        Open(path, 1);   // a normal-mode open enables the find items for the rest of the run
        Open(path, 0);
        Form2->ScrollBar1->setValue(2);
        QCOMPARE(Editor()->ByteCount(), qint64(512));
        app.dialogs.Clear();
        Find(QStringLiteral("deadbeef"));
        QCOMPARE(app.dialogs.Messages(), QStringList());
        QCOMPARE(Selection(), qMakePair(qint64(10), qint64(13)));
        QCOMPARE(Form2->Edit1->text(), QStringLiteral("$") + QString::number(2 * 512 + 13, 16).toUpper());
        // The next page's bytes are not looked at, and the page stays.
        Editor()->SetSelStart(0);
        Find(QStringLiteral("cafebabe"));
        QCOMPARE(app.dialogs.Messages(), QStringList{QStringLiteral("Data not found.")});
        QCOMPARE(Form2->ScrollBar1->value(), 2);
        QCOMPARE(Form2->Edit1->text(), QStringLiteral("$400"));
    }

    // ---- When the items are on ----

    void findItemsWaitForANormalModeOpen()
    {
        QVERIFY(!Form2->Find1->isEnabled());
        QVERIFY(!Form2->Findtext1->isEnabled());
        QVERIFY(!Form2->Goto1->isEnabled());
        const QString path = app.WriteFile(QStringLiteral("data.bin"), SearchFile());
        Open(path, 0);
        QVERIFY(!Form2->Find1->isEnabled());
        QVERIFY(!Form2->Findtext1->isEnabled());
        QVERIFY(Form2->Goto1->isEnabled());
        Open(path, 1);
        QVERIFY(Form2->Find1->isEnabled());
        QVERIFY(Form2->Findtext1->isEnabled());
        QVERIFY(Form2->Goto1->isEnabled());
        // Nothing turns them off again.
        Open(path, 0);
        QVERIFY(Form2->Find1->isEnabled());
        QVERIFY(Form2->Findtext1->isEnabled());
    }
};

QTEST_MAIN(tst_HexSearch)
#include "tst_hexsearch.moc"
