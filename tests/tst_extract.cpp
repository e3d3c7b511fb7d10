// "Extract bytes" and the copy behind "Extract!": the command's prompts and dialogs, the block sizes,
// the counters, unreadable blocks, the block-size control during a copy, the guards of a running copy
// and every way the inputs or the files can be wrong. The dialogs are scripted; the copy loop is the
// real one, over the real file layer, with damaged or full media from FaultySystem.

#include "support/AppFixture.h"
#include "support/FaultySystem.h"
#include "support/LoopDevice.h"
#include "support/OverlapProbe.h"
#include "support/ReadRecorder.h"
#include "support/RescueSupport.h"

#include "app/Form1.h"
#include "core/FileHandle.h"
#include "core/IoStatus.h"
#include "core/SharedState.h"
#include "core/SystemCalls.h"
#include "platform/Application.h"
#include "platform/FileDialogs.h"
#include "platform/ProgressBar.h"
#include "platform/ToolLoop.h"
#include "platform/UpDown.h"
#include "tools/Extract.h"
#include "tools/Form3.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace tessevo;
using namespace tessevo::test;

using Sizes = QList<std::int64_t>;
using Offsets = QList<std::int64_t>;

namespace {

// One "pos size status" line of a ddrescue mapfile.
struct MapLine {
    std::int64_t pos;
    std::int64_t size;
    char status;
    bool operator==(const MapLine&) const = default;
};

QDebug operator<<(QDebug debug, const MapLine& area)
{
    return debug << QStringLiteral("(0x%1 0x%2 %3)").arg(area.pos, 0, 16).arg(area.size, 0, 16).arg(QChar(area.status));
}

// The areas of a mapfile, read as ddrescue reads one: "#" lines are comments, the first other line
// holds the current position and status, the lines after it the areas.
QList<MapLine> ReadMap(const QString& path, std::int64_t* currentPos)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<MapLine> areas;
    bool first = true;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool ok = false;
        if (first) {
            *currentPos = fields.value(0).toLongLong(&ok, 0);
            first = false;
            continue;
        }
        if (fields.size() != 3 || fields[2].size() != 1)
            return {};
        const std::int64_t pos = fields[0].toLongLong(&ok, 0);
        const std::int64_t size = fields[1].toLongLong(&ok, 0);
        areas.append({pos, size, fields[2][0]});
    }
    return areas;
}

// Runs an action from the copy loop's own pass of pending events, as a click of the user would be
// handled. Until the action has run, every read of the copy is slowed down a little, so the loop is
// sure to let events run before it gets far; from then on it runs at full speed.
class DuringCopy {
public:
    explicit DuringCopy(std::function<void()> action)
    {
        probe.beforeRead = [this](const RecordedRead&) {
            if (!done)
                QThread::usleep(300);
        };
        QTimer::singleShot(0, [this, action = std::move(action)] {
            callsBefore = probe.Reads().size();
            action();
            done = true;
        });
    }

    ReadRecorder probe;
    bool done = false;
    qsizetype callsBefore = -1;   // reads made before the action ran
};

// The source with each block in `blocks` (offset, length pairs, relative to the output) written as
// "0" characters.
QByteArray WithFilledBlocks(QByteArray bytes, const Offsets& blocks)
{
    for (qsizetype i = 0; i + 1 < blocks.size(); i += 2)
        bytes.replace(blocks[i], blocks[i + 1], QByteArray(blocks[i + 1], '0'));
    return bytes;
}

void ClickUp(int times)
{
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(Form3->UpDown1->UpButton(), Qt::LeftButton);
}

}  // namespace

class tst_Extract : public QObject {
    Q_OBJECT
    AppFixture app;

    // Answers the command's four questions and runs it through the main window's menu item.
    void RunCommand(const QString& source, const QString& start, const QString& end, const QString& destination)
    {
        app.dialogs.AnswerFile(source);
        app.dialogs.AnswerPrompt(start);
        app.dialogs.AnswerPrompt(end);
        app.dialogs.AnswerFile(destination);
        Form1->Extract1->trigger();
    }

    // "Extract!" in the Extract window, as a click on the menu item reaches it.
    void ChooseExtract() { Form3->Extract1->trigger(); }

    // A copy from stored values, without the command: the way a copy meets a range the command never
    // checked.
    void CopyStored(const QString& source, const QString& destination, qint64 start, qint64 end)
    {
        StoreExtraction(source, destination, start, end);
        ChooseExtract();
    }

private slots:
    void init()
    {
        app.SetUp();
        Form1->show();
    }
    void cleanup() { app.TearDown(); }

    // ---- The Extract window ----

    void extractWindowFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("Edit2") << "Edit2" << QRect(16, 8, 241, 21) << "";
        QTest::newRow("Edit1") << "Edit1" << QRect(16, 40, 105, 21) << "Bytes To read";
        QTest::newRow("Edit9") << "Edit9" << QRect(152, 40, 105, 21) << "";
        QTest::newRow("Edit3") << "Edit3" << QRect(16, 64, 105, 21) << "Current offset";
        QTest::newRow("Edit10") << "Edit10" << QRect(152, 64, 105, 21) << "";
        QTest::newRow("Edit4") << "Edit4" << QRect(16, 88, 105, 21) << "Bytes written";
        QTest::newRow("Edit11") << "Edit11" << QRect(152, 88, 105, 21) << "";
        QTest::newRow("Edit5") << "Edit5" << QRect(16, 112, 105, 21) << "Error offset";
        QTest::newRow("Edit12") << "Edit12" << QRect(152, 112, 105, 21) << "";
        QTest::newRow("Edit6") << "Edit6" << QRect(16, 136, 105, 21) << "Bytes filled";
        QTest::newRow("Edit13") << "Edit13" << QRect(152, 136, 105, 21) << "";
        QTest::newRow("Edit8") << "Edit8" << QRect(176, 168, 81, 21) << "32768";
    }
    void extractWindowFields()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        auto* edit = Form3->Client()->findChild<QLineEdit*>(name);
        QVERIFY(edit);
        QCOMPARE(edit->geometry(), geometry);
        QCOMPARE(edit->text(), text);
        QVERIFY(!edit->isReadOnly());   // ordinary editable fields
    }

    void extractWindow()
    {
        QCOMPARE(Form3->windowTitle(), QString("Extract"));
        QCOMPARE(Form3->Client()->size(), QSize(273, 222));
        QCOMPARE(Form3->pos(), QPoint(696, 16));
        QCOMPARE(Form3->UpDown1->geometry(), QRect(152, 168, 17, 21));
        QCOMPARE(Form3->UpDown1->Position(), 0);
        QCOMPARE(Form3->UpDown1->Min(), 0);
        QCOMPARE(Form3->UpDown1->Max(), 16);   // 2^16 is the copy's buffer
        QCOMPARE(Form3->ProgressBar1->geometry(), QRect(16, 200, 241, 17));
        QCOMPARE(Form3->ProgressBar1->Max(), 100);
        QCOMPARE(Form3->ProgressBar1->Position(), 0);
        QCOMPARE(Form3->MainMenu1, Form3->MenuBar());
        QCOMPARE(Form3->findChild<QMenuBar*>("MainMenu1"), Form3->MainMenu1);
        const QList<QAction*> items = Form3->MainMenu1->actions();
        QCOMPARE(items, (QList<QAction*>{Form3->Extract1, Form3->Retry1, Form3->Options1->menuAction(), Form3->Map1}));
        QCOMPARE(Form3->Options1->title(), QString("Options"));
        QCOMPARE(Form3->Options1->actions(), (QList<QAction*>{Form3->Skipahead1, Form3->Passes1}));
        // Every item of the menu bar is on it, none behind its extension button.
        Form3->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form3));
        for (QAction* item : items)
            QVERIFY2(Form3->MainMenu1->actionGeometry(item).right() < Form3->MainMenu1->width() - 16, qPrintable(item->text()));
        Form3->hide();
        QCOMPARE(Form3->Extract1->objectName(), QString("Extract1"));
        QCOMPARE(Form3->Extract1->text(), QString("Extract!"));
        // "Skip ahead": a check item, off until the user checks it.
        QCOMPARE(Form3->Skipahead1->objectName(), QString("Skipahead1"));
        QCOMPARE(Form3->Skipahead1->text(), QString("Skip ahead"));
        QVERIFY(Form3->Skipahead1->isCheckable());
        QVERIFY(!Form3->Skipahead1->isChecked());
        QVERIFY(!SkipAheadOn());
        QVERIFY(!Form3->isVisible());
        // Closing it only hides it: the fields keep their texts for the next command.
        Form3->show();
        Form3->Edit9->setText("123");
        QVERIFY(Form3->close());
        QVERIFY(!Form3->isVisible());
        QCOMPARE(Form3->Edit9->text(), QString("123"));
    }

    // ---- The command ----

    void commandAsksInOrderAndShowsTheWindow()
    {
        const QString source = app.WriteFile("src.bin", PatternBytes(100));
        RunCommand(source, "10", "20", app.Path("out.bin"));

        const QList<ShownBox>& shown = app.dialogs.shown;
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown[0].kind, ShownBox::Kind::FileDialog);
        QCOMPARE(shown[0].caption, QString("Open file to extract bytes from"));
        QCOMPARE(shown[1].kind, ShownBox::Kind::Prompt);
        QCOMPARE(shown[1].caption, QString("byte debut"));
        QCOMPARE(shown[1].text, QString("byte debut"));
        QCOMPARE(shown[1].value, QString("0"));
        QCOMPARE(shown[2].kind, ShownBox::Kind::Prompt);
        QCOMPARE(shown[2].caption, QString("byte fin"));
        QCOMPARE(shown[2].text, QString("byte fin  (entrez 0 pour le dernier byte du fichier)"));
        QCOMPARE(shown[2].value, QString("0"));
        QCOMPARE(shown[3].kind, ShownBox::Kind::FileDialog);
        QCOMPARE(shown[3].caption, QString("Select destination file"));
        QCOMPARE(shown[3].text, QString("dump"));   // the save dialog opens on "dump"
        QCOMPARE(shown[3].value, QString("dmp"));

        QCOMPARE(StartByte, 10);
        QCOMPARE(EndByte, 20);
        QVERIFY(Form3->isVisible());
        QVERIFY(OpenDialog1->Title.isEmpty());
        QVERIFY(SaveDialog1->Title.isEmpty());
        QCOMPARE(OpenDialog1->FileName, source);
        QCOMPARE(SaveDialog1->FileName, app.Path("out.bin"));
        // Only the command ran: nothing is copied before "Extract!".
        QVERIFY(!app.Exists("out.bin"));
        QVERIFY(app.dialogs.unexpected.isEmpty());
    }

    void cancelledPromptsSelectTheWholeFile()
    {
        const QByteArray bytes = PatternBytes(70000);
        const QString source = app.WriteFile("src.bin", bytes);
        StartByte = 5;
        EndByte = 9;
        app.dialogs.AnswerFile(source);
        app.dialogs.CancelPrompt();
        app.dialogs.CancelPrompt();
        app.dialogs.AnswerFile(app.Path("out.bin"));
        Form1->Extract1->trigger();
        QCOMPARE(StartByte, 0);
        QCOMPARE(EndByte, 0);
        QVERIFY(Form3->isVisible());
        ChooseExtract();
        QVERIFY(app.ReadFile("out.bin") == bytes);
        QCOMPARE(Form3->Edit9->text(), QString("70000"));
        QVERIFY(app.dialogs.Errors().isEmpty());
    }

    void cancelledDialogEndsSilently_data()
    {
        QTest::addColumn<bool>("cancelSource");
        QTest::newRow("source dialog") << true;
        QTest::newRow("destination dialog") << false;
    }
    void cancelledDialogEndsSilently()
    {
        QFETCH(bool, cancelSource);
        const QString source = app.WriteFile("src.bin", PatternBytes(1000));
        const QString earlier = app.WriteFile("earlier.bin", "earlier");
        const QString destination = app.WriteFile("out.bin", "keep me");
        // The dialogs still hold names from an earlier command.
        OpenDialog1->FileName = earlier;
        SaveDialog1->FileName = destination;
        StartByte = 5;
        EndByte = 9;

        if (cancelSource) {
            app.dialogs.CancelFile();
        } else {
            app.dialogs.AnswerFile(source);
            app.dialogs.AnswerPrompt("3");
            app.dialogs.AnswerPrompt("9");
            app.dialogs.CancelFile();
        }
        Form1->Extract1->trigger();

        QVERIFY(app.dialogs.ScriptUsedUp());
        QVERIFY(app.dialogs.unexpected.isEmpty());
        QVERIFY(app.dialogs.Messages().isEmpty());
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(!Form3->isVisible());
        QCOMPARE(StartByte, cancelSource ? 5 : 3);   // the prompts store before the dialog is asked
        QCOMPARE(EndByte, 9);
        QCOMPARE(SaveDialog1->FileName, destination);
        QVERIFY(OpenDialog1->Title.isEmpty());
        QVERIFY(SaveDialog1->Title.isEmpty());
        QCOMPARE(app.ReadFile("out.bin"), QByteArray("keep me"));
        QCOMPARE(app.ReadFile("earlier.bin"), QByteArray("earlier"));
        QVERIFY(!fromf.IsOpen());
        QVERIFY(!tof.IsOpen());
    }

    void endBeforeStartEndsSilently()
    {
        const QString source = app.WriteFile("src.bin", PatternBytes(1000));
        app.dialogs.AnswerFile(source);
        app.dialogs.AnswerPrompt("20");
        app.dialogs.AnswerPrompt("10");
        Form1->Extract1->trigger();
        QCOMPARE(app.dialogs.shown.size(), 3);   // no destination dialog
        QVERIFY(app.dialogs.unexpected.isEmpty());
        QVERIFY(!Form3->isVisible());
        QCOMPARE(StartByte, 20);
        QCOMPARE(EndByte, 10);
    }

    void badEntryIsRefused_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("startAfter");
        QTest::addColumn<int>("endAfter");
        const QString tail = QStringLiteral(" n'est pas une valeur entière correcte.");
        // StartByte and EndByte stand at 7 and 9 before each command.
        QTest::newRow("blank after start") << QStringList{"42 "} << "'42 '" + tail << 7 << 9;
        QTest::newRow("empty start") << QStringList{""} << "''" + tail << 7 << 9;
        QTest::newRow("start out of range") << QStringList{"9223372036854775808"} << "'9223372036854775808'" + tail << 7 << 9;
        QTest::newRow("sign alone") << QStringList{"-"} << "'-'" + tail << 7 << 9;
        QTest::newRow("blank after end") << QStringList{"10", "20 "} << "'20 '" + tail << 10 << 9;
        QTest::newRow("empty end") << QStringList{"10", ""} << "''" + tail << 10 << 9;
        QTest::newRow("end below the range") << QStringList{"10", "-2147483649"} << "'-2147483649'" + tail << 10 << 9;
        QTest::newRow("hexadecimal end too wide") << QStringList{"10", "$8000000000000000"} << "'$8000000000000000'" + tail
                                                  << 10 << 9;
    }
    void badEntryIsRefused()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, error);
        QFETCH(int, startAfter);
        QFETCH(int, endAfter);
        const QString source = app.WriteFile("src.bin", PatternBytes(1000));
        StartByte = 7;
        EndByte = 9;
        app.dialogs.AnswerFile(source);
        for (const QString& answer : answers)
            app.dialogs.AnswerPrompt(answer);
        Form1->Extract1->trigger();

        QCOMPARE(app.dialogs.Errors(), QStringList{error});
        const ShownBox box = app.dialogs.OfKind(ShownBox::Kind::Error).constFirst();
        QCOMPARE(box.caption, QString("tessevo"));
        QCOMPARE(box.icon, QString("stop"));
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Prompt).size(), answers.size());   // no further prompt
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::FileDialog).size(), 1);         // no destination asked
        QVERIFY(app.dialogs.unexpected.isEmpty());
        QCOMPARE(StartByte, startAfter);
        QCOMPARE(EndByte, endAfter);
        QVERIFY(!Form3->isVisible());
    }

    // ---- The copy ----

    void blockSizes_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<Sizes>("reads");
        QTest::newRow("0 .. 32768") << 100000 << 0 << 32768
                                    << Sizes{16384, 8192, 4096, 2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1, 1};
        QTest::newRow("0 .. 100000") << 200000 << 0 << 100000
                                     << Sizes{32768, 32768, 32768, 1024, 512, 128, 16, 8, 4, 2, 1, 1};
        QTest::newRow("0 .. 100000, the file's size") << 100000 << 0 << 0
                                                      << Sizes{32768, 32768, 32768, 1024, 512, 128, 16, 8, 4, 2, 1, 1};
        QTest::newRow("10 .. 20") << 100 << 10 << 20 << Sizes{8, 1, 1};
    }
    void blockSizes()
    {
        QFETCH(int, fileSize);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(Sizes, reads);
        const QByteArray bytes = PatternBytes(fileSize);
        const QString source = app.WriteFile("src.bin", bytes);
        ReadRecorder probe;
        CopyStored(source, app.Path("out.bin"), start, end);
        QCOMPARE(probe.Counts(), reads);
        QCOMPARE(ChunkSize, 1);
        const int stop = end == 0 ? fileSize : end;
        QVERIFY(app.ReadFile("out.bin") == bytes.mid(start, stop - start));
    }

    void copyOfARange_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("from");       // the output is the source's bytes from .. from + length
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("toRead");   // Edit9
        QTest::addColumn<QString>("offset");   // Edit10
        QTest::addColumn<int>("progressMax");
        QTest::addColumn<int>("endAfter");
        QTest::newRow("whole file") << 100000 << "0" << "0" << 0 << 100000 << "100000" << "100000" << 100000 << 100000;
        QTest::newRow("1000 to the end") << 100000 << "1000" << "0" << 1000 << 99000 << "99000" << "100000" << 99000
                                         << 100000;
        QTest::newRow("10 .. 20") << 100000 << "10" << "20" << 10 << 10 << "10" << "20" << 10 << 20;
        QTest::newRow("end equal to start") << 100000 << "10" << "10" << 10 << 1 << "0" << "11" << 0 << 10;
        QTest::newRow("end past the end of the file") << 5000 << "1000" << "9000" << 1000 << 4000 << "8000" << "5000"
                                                      << 8000 << 9000;
        QTest::newRow("start past the end of the file") << 5000 << "6000" << "9000" << 0 << 0 << "3000" << "6000"
                                                        << 3000 << 9000;
        QTest::newRow("blanks before the numbers") << 1000 << "  10" << "   20" << 10 << 10 << "10" << "20" << 10 << 20;
        QTest::newRow("hexadecimal entries") << 1000 << "$a" << "0x14" << 10 << 10 << "10" << "20" << 10 << 20;
        QTest::newRow("empty file") << 0 << "0" << "0" << 0 << 0 << "0" << "0" << 0 << 0;
        QTest::newRow("one-byte file") << 1 << "0" << "0" << 0 << 1 << "1" << "1" << 1 << 1;
        QTest::newRow("more than one block, not a multiple") << 70001 << "3" << "0" << 3 << 69998 << "69998"
                                                             << "70001" << 69998 << 70001;
    }
    void copyOfARange()
    {
        QFETCH(int, fileSize);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, from);
        QFETCH(int, length);
        QFETCH(QString, toRead);
        QFETCH(QString, offset);
        QFETCH(int, progressMax);
        QFETCH(int, endAfter);
        const QByteArray bytes = PatternBytes(fileSize, 7);
        const QString source = app.WriteFile("src.bin", bytes);
        RunCommand(source, start, end, app.Path("out.bin"));
        QVERIFY(Form3->isVisible());
        Form3->Edit2->setText("a note");
        ChooseExtract();

        QVERIFY(app.dialogs.unexpected.isEmpty());
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.dialogs.Messages().isEmpty());
        QVERIFY(app.Exists("out.bin"));
        QVERIFY(app.ReadFile("out.bin") == bytes.mid(from, length));
        QCOMPARE(Form3->Edit9->text(), toRead);
        QCOMPARE(Form3->Edit10->text(), offset);
        QCOMPARE(Form3->Edit11->text(), QString::number(length));
        QCOMPARE(BytesWritten, length);
        QVERIFY(Form3->Edit12->text().isEmpty());   // no unreadable block
        QVERIFY(Form3->Edit13->text().isEmpty());
        QVERIFY(Form3->Edit2->text().isEmpty());    // emptied at a normal end
        QCOMPARE(Form3->ProgressBar1->Max(), progressMax);
        QCOMPARE(Form3->ProgressBar1->Position(), std::min(length, progressMax));
        QCOMPARE(EndByte, endAfter);
        QVERIFY(!fromf.IsOpen());
        QVERIFY(!tof.IsOpen());
        QCOMPARE(app.ReadFile("src.bin"), bytes);
    }

    void unreadableBlocks_data()
    {
        QTest::addColumn<bool>("systemCopy");   // the system offers its own copy (the extraction reads all the same)
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("start");
        QTest::addColumn<Offsets>("faults");   // source offsets that cannot be read
        QTest::addColumn<Offsets>("filled");   // output blocks (offset, length) written as "0"
        QTest::addColumn<QString>("errorOffset");
        QTest::addColumn<QString>("bytesFilled");
        for (const bool systemCopy : {true, false}) {
            const auto row = [systemCopy](const char* name) -> QTestData& {
                return QTest::addRow("%s, %s", name, systemCopy ? "system copy offered" : "no system copy")
                    << systemCopy;
            };
            row("first block") << 100000 << 0 << Offsets{0} << Offsets{0, 32768} << "0" << "32768";
            row("second block") << 100000 << 0 << Offsets{40000} << Offsets{32768, 32768} << "32768"
                << "32768";
            row("two blocks") << 100000 << 0 << Offsets{100, 70000} << Offsets{0, 32768, 65536, 32768}
                << "65536" << "65536";
            row("a halved block near the end") << 100000 << 0 << Offsets{99000} << Offsets{98304, 1024}
                << "98304" << "1024";
            row("the last byte") << 100000 << 0 << Offsets{99999} << Offsets{99999, 1} << "99999" << "1";
            row("the whole last block") << 65536 << 0 << Offsets{40000} << Offsets{32768, 16384}
                << "32768" << "16384";
            row("range not starting at 0") << 100000 << 1000 << Offsets{33773} << Offsets{32768, 32768}
                << "33768" << "32768";
        }
    }
    void unreadableBlocks()
    {
        QFETCH(bool, systemCopy);
        QFETCH(int, fileSize);
        QFETCH(int, start);
        QFETCH(Offsets, faults);
        QFETCH(Offsets, filled);
        QFETCH(QString, errorOffset);
        QFETCH(QString, bytesFilled);
        const QByteArray bytes = PatternBytes(fileSize, 3);
        const QString source = app.WriteFile("src.bin", bytes);
        FaultySystem system;
        for (qint64 offset : faults)
            system.FailReads(source, offset, 1);
        if (!systemCopy)
            Sys().copy_file_range = nullptr;
        Form3->Edit2->setText("a note");
        CopyStored(source, app.Path("out.bin"), start, 0);

        const QByteArray expected = WithFilledBlocks(bytes.mid(start), filled);
        const QByteArray output = app.ReadFile("out.bin");
        QCOMPARE(output.size(), expected.size());   // the same size as an error-free copy
        QVERIFY(output == expected);
        QCOMPARE(Form3->Edit12->text(), errorOffset);
        QCOMPARE(Form3->Edit13->text(), bytesFilled);
        QCOMPARE(Form3->Edit11->text(), QString::number(fileSize - start));
        QCOMPARE(Form3->Edit10->text(), QString::number(fileSize));
        // An unreadable block is no failure of the copy: the one line says where the map of them is.
        QCOMPARE(Form3->Edit2->text(), "Carte des blocs illisibles : " + app.Path("out.bin.map"));
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.dialogs.Messages().isEmpty());
        QCOMPARE(system.OpenFiles(), 0);

        // The map, read back: not tried before the start, failed whole and not trimmed where "0"
        // characters were written (in source positions, adjacent blocks as one area), rescued everywhere
        // else up to the end; the position line says the trimming comes next, from the range's start.
        QList<MapLine> areas;
        if (start > 0)
            areas.append({0, start, '?'});
        std::int64_t at = start;
        for (qsizetype i = 0; i < filled.size(); i += 2) {
            const std::int64_t pos = start + filled[i], size = filled[i + 1];
            if (!areas.isEmpty() && areas.last().status == '*' && areas.last().pos + areas.last().size == pos) {
                areas.last().size += size;
            } else {
                if (pos > at)
                    areas.append({at, pos - at, '+'});
                areas.append({pos, size, '*'});
            }
            at = pos + size;
        }
        if (at < fileSize)
            areas.append({at, fileSize - at, '+'});
        std::int64_t currentPos = -1;
        QCOMPARE(ReadMap(app.Path("out.bin.map"), &currentPos), areas);
        QCOMPARE(currentPos, std::int64_t(start));
    }

    // ---- Any size ----
    // The range typed at the prompts reaches past 2 and 4 GiB, decimal or hexadecimal, and "0" still
    // means the end of the file; every counter shows the 64-bit value. The last 100 bytes of a sparse
    // file, with "tail" in its last four.
    void tailOfLargeFiles_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("hexadecimal");
        const qint64 gib = qint64(1) << 30;
        QTest::newRow("2 GiB - 1") << 2 * gib - 1 << false;
        QTest::newRow("2 GiB") << 2 * gib << true;
        QTest::newRow("4 GiB + 1") << 4 * gib + 1 << false;
        QTest::newRow("8 GiB") << 8 * gib << true;
    }
    void tailOfLargeFiles()
    {
        QFETCH(qint64, size);
        QFETCH(bool, hexadecimal);
        const QString source = app.SparseFile("big.img", size);
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(size - 4));
            QCOMPARE(file.write("tail", 4), qint64(4));
        }
        const qint64 start = size - 100;
        const QString typed = hexadecimal ? "$" + QString::number(start, 16).toUpper() : QString::number(start);
        RunCommand(source, typed, "0", app.Path("out.bin"));
        QCOMPARE(StartByte, std::int64_t(start));
        ChooseExtract();
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(EndByte, std::int64_t(size));
        QCOMPARE(app.ReadFile("out.bin"), QByteArray(96, '\0') + "tail");
        QCOMPARE(Form3->Edit9->text(), QString("100"));
        QCOMPARE(Form3->Edit10->text(), QString::number(size));
        QCOMPARE(Form3->Edit11->text(), QString("100"));
    }

    // A whole file of more than 4 GiB: "Bytes To read", the bar and the counters follow 64-bit counts.
    // The stand-in drops the output's writes below its last 4 KiB; its size and last bytes are real.
    void wholeFileOfMoreThanFourGibibytes()
    {
        const qint64 size = (qint64(1) << 32) + 1;
        const QString source = app.SparseFile("big.img", size);
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(size - 1));
            QVERIFY(file.putChar('z'));
        }
        const QString out = app.Path("out.bin");
        FaultySystem faults;
        faults.DropWritesBelow(out, size - 4096);
        CopyStored(source, out, 0, 0);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(Form3->Edit9->text(), QString::number(size));
        QCOMPARE(Form3->Edit10->text(), QString::number(size));
        QCOMPARE(Form3->Edit11->text(), QString::number(size));
        QCOMPARE(Form3->ProgressBar1->Max(), size);
        QCOMPARE(Form3->ProgressBar1->Position(), size);
        QCOMPARE(Form3->ProgressBar1->value(), Form3->ProgressBar1->maximum());
        QCOMPARE(QFileInfo(out).size(), size);
        QFile result(out);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QVERIFY(result.seek(size - 2));
        QCOMPARE(result.read(2), QByteArray("\0z", 2));
    }

    // The bar never leaves QProgressBar's int range, and still moves for every few KiB of an 8 TiB copy.
    void progressBarKeepsToItsRange_data()
    {
        QTest::addColumn<qint64>("max");
        QTest::addColumn<int>("shift");
        QTest::newRow("100") << qint64(100) << 0;
        QTest::newRow("2^31 - 1") << qint64(std::numeric_limits<int>::max()) << 0;
        QTest::newRow("2^31") << (qint64(1) << 31) << 1;
        QTest::newRow("4 GiB + 1") << (qint64(1) << 32) + 1 << 2;
        QTest::newRow("8 TiB") << (qint64(1) << 43) << 13;
        QTest::newRow("2^63 - 1") << std::numeric_limits<qint64>::max() << 32;
    }
    void progressBarKeepsToItsRange()
    {
        QFETCH(qint64, max);
        QFETCH(int, shift);
        TProgressBar& bar = *Form3->ProgressBar1;
        bar.SetMax(max);
        QCOMPARE(bar.Max(), max);
        QCOMPARE(bar.Shift(), shift);
        QVERIFY(bar.maximum() > 0);
        QCOMPARE(qint64(bar.maximum()), max >> shift);
        bar.SetPosition(max / 3);
        QCOMPARE(bar.Position(), max / 3);
        QCOMPARE(qint64(bar.value()), (max / 3) >> shift);
        bar.SetPosition(max / 3 + (qint64(1) << shift));   // one step further moves the bar
        QCOMPARE(qint64(bar.value()), ((max / 3) >> shift) + 1);
        bar.SetPosition(max);
        QCOMPARE(bar.value(), bar.maximum());
    }

    // ---- Sources that are only read ----
    // A source one may only read, or one on a medium mounted read-only, is copied as any other and
    // left as it was.
    void readOnlySourceIsCopied()
    {
        const QByteArray bytes = PatternBytes(70000);
        const QString source = app.WriteFile("src.bin", bytes);
        QVERIFY(QFile::setPermissions(source, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const auto before = QFile::permissions(source);
        CopyStored(source, app.Path("out.bin"), 0, 0);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(app.ReadFile("out.bin"), bytes);
        QCOMPARE(QFile::permissions(source), before);
    }

    void sourceOnAReadOnlyMount()
    {
        if (::geteuid() != 0)
            QSKIP("a read-only bind mount needs the superuser; not run as root here");
        const QByteArray bytes = PatternBytes(70000, 2);
        QVERIFY(QDir(app.Path("")).mkpath("medium"));
        QVERIFY(QDir(app.Path("")).mkpath("mounted"));
        app.WriteFile("medium/src.bin", bytes);
        const QByteArray medium = QFile::encodeName(app.Path("medium")), mounted = QFile::encodeName(app.Path("mounted"));
        if (::mount(medium.constData(), mounted.constData(), nullptr, MS_BIND, nullptr) != 0)
            QSKIP(qPrintable(QStringLiteral("mount --bind refused here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))));
        struct Unmount {
            QByteArray at;
            ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
        } unmount{mounted};
        if (::mount(nullptr, mounted.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            QSKIP(qPrintable(QStringLiteral("remounting read-only refused here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))));
        const QString source = app.Path("mounted/src.bin");
        QFile probe(source);
        QVERIFY(!probe.open(QIODevice::ReadWrite));   // the medium cannot be written, even as root
        {
            FaultySystem system;
            system.FailReads(source, 40000, 1);
            CopyStored(source, app.Path("out.bin"), 0, 0);
            QCOMPARE(system.OpenFiles(), 0);
        }
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(app.ReadFile("out.bin"), WithFilledBlocks(bytes, Offsets{32768, 32768}));
        QCOMPARE(app.ReadFile("medium/src.bin"), bytes);
    }

    // ---- Sources with no end ----
    // A character device and a fifo are refused in a plain box before anything is created.
    void endlessSourcesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("/dev/zero") << "/dev/zero";
        QTest::newRow("/dev/urandom") << "/dev/urandom";
        QTest::newRow("fifo") << "fifo";
    }
    void endlessSourcesAreRefused()
    {
        QFETCH(QString, kind);
        QString source = kind;
        QString message = "La source est un périphérique sans fin, ni fichier ni disque : " + kind;
        if (kind == "fifo") {
            source = app.Path("pipe");
            QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
            message = "La source est un tube (fifo), sans taille ni fin : " + source;
        } else if (!QFile::exists(source)) {
            QSKIP("no such device here");
        }
        app.WriteFile("out.bin", "old");
        ReadRecorder recorder;
        CopyStored(source, app.Path("out.bin"), 0, 0);
        QCOMPARE(app.dialogs.Messages(), QStringList{message});
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(recorder.Opened().isEmpty());
        QCOMPARE(app.ReadFile("out.bin"), QByteArray("old"));   // nothing created or emptied
        QVERIFY(!ApplicationTerminated());
    }

    // ---- Block devices ----
    // A block device's size is its own, not fstat's 0; an end of 0 reaches it. Reads go around the
    // cache where the device takes them (sector-aligned), through it where it refuses, with the same
    // output; an unreadable sector is filled as in a file.
    void blockDeviceAsSource_data()
    {
        QTest::addColumn<QString>("direct");   // "taken", "refused at open", "refused at read"
        QTest::addColumn<int>("blockSize");     // ChunkSize set through UpDown1 before the copy, 0: default
        QTest::newRow("around the cache") << "taken" << 0;
        QTest::newRow("around the cache, 512-byte blocks") << "taken" << 512;
        QTest::newRow("O_DIRECT refused at the open") << "refused at open" << 0;
        QTest::newRow("O_DIRECT refused at the first read") << "refused at read" << 0;
    }
    void blockDeviceAsSource()
    {
        QFETCH(QString, direct);
        QFETCH(int, blockSize);
        const QByteArray bytes = PatternBytes(300000, 6);
        const QString device = app.WriteFile("sdz", bytes);
        FaultySystem system;
        system.AsBlockDevice(device, bytes.size());
        if (direct != "taken")
            system.RefuseDirect(device, direct == "refused at open");
        system.FailReads(device, 100000, 1);
        OpenDialog1->FileName = device;
        SaveDialog1->FileName = app.Path("out.bin");
        StartByte = 0;
        EndByte = 0;
        ReadRecorder probe;   // from the second block on, the block size of the row, as UpDown1 sets it
        probe.beforeRead = [blockSize](const RecordedRead&) {
            if (blockSize > 0)
                ChunkSize = blockSize;
        };
        ChooseExtract();
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(EndByte, std::int64_t(bytes.size()));
        const QByteArray output = app.ReadFile("out.bin");
        QCOMPARE(output.size(), bytes.size());
        const qint64 block = blockSize == 0 ? 32768 : 512;
        const qint64 badStart = 100000 / block * block;
        QCOMPARE(Form3->Edit13->text(), QString::number(block));
        QCOMPARE(output.mid(badStart, block), QByteArray(block, '0'));
        QVERIFY(output.left(badStart) == bytes.left(badStart));
        QVERIFY(output.mid(badStart + block) == bytes.mid(badStart + block));
        if (direct == "taken") {
            QVERIFY(system.DirectReads(device) > 0);
        } else {
            QCOMPARE(system.DirectReads(device), 0);
            if (direct == "refused at read")   // refused at the open, the system's own copy may read it
                QVERIFY(system.CachedReads(device) > 0);
        }
        QCOMPARE(system.OpenFiles(), 0);
    }

    // A real loop device over an image with a failing range: read around the cache, its size from the
    // device, the failing sectors filled.
    void loopDeviceAsSource()
    {
        const QByteArray bytes = PatternBytes(1 << 20, 8);
        const QString image = app.WriteFile("card.img", bytes);
        const LoopDevice loop(image);
        if (!loop.Attached())
            QSKIP(qPrintable(loop.Refusal()));
        const QString device = loop.Device();
        QCOMPARE(KindOf(device), FileKind::BlockDevice);
        FaultySystem system;
        system.FailReads(device, 5 * 4096 + 10, 1);   // one sector of the device fails
        OpenDialog1->FileName = device;
        SaveDialog1->FileName = app.Path("out.bin");
        StartByte = 0;
        EndByte = 0;
        ChooseExtract();
        QVERIFY2(app.dialogs.Errors().isEmpty(), qPrintable(app.dialogs.Errors().join(' ')));
        QCOMPARE(EndByte, std::int64_t(bytes.size()));
        QVERIFY(system.DirectReads(device) > 0);
        QCOMPARE(app.ReadFile("out.bin"), WithFilledBlocks(bytes, Offsets{0, 32768}));
        std::int64_t currentPos = -1;
        QCOMPARE(ReadMap(app.Path("out.bin.map"), &currentPos),
                 (QList<MapLine>{{0, 32768, '*'}, {32768, bytes.size() - 32768, '+'}}));
    }

    // Past the range's first MiB the blocks go in runs, one read and one write a run, from a file or a
    // device read around the cache, at any start. An unreadable sector in a run costs its block, as
    // block by block, and the medium is asked for the damaged area only a few times.
    void unreadableSectorInARun_data()
    {
        QTest::addColumn<QString>("source");   // "file", "device"
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("slowBefore");   // reads slow before the damaged area: runs shorten there
        QTest::addColumn<bool>("partFirst");    // a read across the damaged area gives what lies before it
        QTest::newRow("file") << "file" << 0 << false << false;
        QTest::newRow("file, odd start") << "file" << 12345 << false << false;
        QTest::newRow("device read around the cache") << "device" << 0 << false << false;
        QTest::newRow("device, odd start") << "device" << 12345 << false << false;
        QTest::newRow("file the system cannot copy") << "no system copy" << 0 << false << false;
        // The run read ahead into the damaged area fails; the run after it is shorter than that read
        // and could be read whole, but the failure stands for it and for the rest of the read.
        QTest::newRow("odd start, runs shorten before the damaged area") << "file" << 12345 << true << false;
        QTest::newRow("device, runs shorten before the damaged area") << "device" << 0 << true << false;
        QTest::newRow("the read ahead gives the bytes before the damaged area") << "file" << 12345 << true << true;
    }
    void unreadableSectorInARun()
    {
        QFETCH(QString, source);
        QFETCH(int, start);
        QFETCH(bool, slowBefore);
        QFETCH(bool, partFirst);
        const QByteArray bytes = PatternBytes(6 << 20, 9);
        const QString path = app.WriteFile("src.img", bytes);
        const qint64 fault = (3 << 20) + 5000;
        FaultySystem system;
        if (source == "device")
            system.AsBlockDevice(path, bytes.size());
        if (source == "no system copy")
            RefuseSystemCopies();
        if (partFirst)
            system.FailReadsAfterPart(path, fault, 1);
        else
            system.FailReads(path, fault, 1);
        std::unique_ptr<ReadRecorder> slow;
        if (slowBefore) {
            slow = std::make_unique<ReadRecorder>();
            slow->SlowDown(path, start + (1 << 20) + 1, fault - (1 << 18), 5);
        }
        CopyStored(path, app.Path("out.bin"), start, 0);
        QVERIFY(app.dialogs.Errors().isEmpty());
        const qint64 blockStart = start + (fault - start) / 32768 * 32768;
        const QByteArray expected = WithFilledBlocks(bytes.mid(start), Offsets{blockStart - start, 32768});
        QVERIFY(app.ReadFile("out.bin") == expected);
        QCOMPARE(Form3->Edit13->text(), QString("32768"));
        QCOMPARE(Form3->Edit11->text(), QString::number(bytes.size() - start));
        QVERIFY2(system.FailedReads() <= 3, qPrintable(QString::number(system.FailedReads())));
        if (source == "device")
            QVERIFY(system.DirectReads(path) > 0 || start % 512 != 0);
        QCOMPARE(system.OpenFiles(), 0);
    }

    // While a run of a device read around the cache is written, the run after it is already being read
    // on another thread, so that reading the medium and writing the destination overlap.
    void nextRunIsReadWhileThisOneIsWritten_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("start");
        QTest::newRow("device read around the cache") << "device" << 0;
        QTest::newRow("device, odd start") << "device" << 12345;
    }
    void nextRunIsReadWhileThisOneIsWritten()
    {
        QFETCH(QString, source);
        QFETCH(int, start);
        const QByteArray bytes = PatternBytes(6 << 20, 4);
        const QString path = app.WriteFile("src.img", bytes);
        FaultySystem system;
        if (source == "device")
            system.AsBlockDevice(path, bytes.size());
        ReadRecorder recorder;
        const OverlapProbe probe(system, recorder, path, app.Path("out.bin"), start);
        CopyStored(path, app.Path("out.bin"), start, 0);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.ReadFile("out.bin") == bytes.mid(start));
        QCOMPARE(probe.Waited(), 3);
        QCOMPARE(probe.ReadMeanwhile(), 3);
        QCOMPARE(system.OpenFiles(), 0);
    }

    // The run after the last one is never read ahead: nothing of the source past the range is read.
    void nothingPastTheRangeIsRead()
    {
        const QByteArray bytes = PatternBytes(8 << 20, 4);
        const QString path = app.WriteFile("src.img", bytes);
        constexpr qint64 kStart = 12345, kEnd = (5 << 20) + 777;
        ReadRecorder recorder;
        CopyStored(path, app.Path("out.bin"), kStart, kEnd);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.ReadFile("out.bin") == bytes.mid(kStart, kEnd - kStart));
        const QString sourcePath = QFileInfo(path).canonicalFilePath();
        for (const RecordedRead& read : recorder.Reads())
            if (read.path == sourcePath)
                QVERIFY2(read.offset + read.count <= kEnd, qPrintable(QString::number(read.offset)));
    }

    // Where the system cannot copy between the two files (another file system), the range's body
    // still goes in runs, one read and one write each, not a block at a time.
    void runsGoOnWhereTheSystemCannotCopy()
    {
        const QByteArray bytes = PatternBytes((4 << 20) + 3, 4);
        const QString path = app.WriteFile("src.img", bytes);
        RefuseSystemCopies();
        ReadRecorder recorder;
        CopyStored(path, app.Path("out.bin"), 0, 0);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.ReadFile("out.bin") == bytes);
        int runs = 0;
        for (const RecordedRead& read : recorder.Reads())
            runs += read.count > 32768;
        QVERIFY2(runs >= 2, qPrintable(QString::number(runs)));
    }

    // A slow stretch of the medium lowers the runs to single blocks; once it is fast again they grow
    // back.
    void runsComeBackAfterASlowStretch()
    {
        const QByteArray bytes = PatternBytes(8 << 20, 3);
        const QString source = app.WriteFile("src.img", bytes);
        constexpr std::int64_t kSlowFrom = 1 << 20, kSlowTo = 4 << 20;
        ReadRecorder recorder;
        recorder.SlowDown(source, kSlowFrom, kSlowTo, 5);
        CopyStored(source, app.Path("out.bin"), 0, 0);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.ReadFile("out.bin") == bytes);
        QCOMPARE(recorder.LargestIn(source, kSlowTo - (1 << 19), kSlowTo), std::int64_t(32768));   // single blocks
        const std::int64_t after = recorder.LargestIn(source, kSlowTo, std::int64_t(1) << 40);
        QVERIFY2(after > 32768, qPrintable(QString::number(after)));
    }

    // GNU ddrescue's own reader takes the map, where it is installed (package gddrescue).
    void mapIsReadByDdrescuelog()
    {
        if (QStandardPaths::findExecutable("ddrescuelog").isEmpty())
            QSKIP("ddrescuelog is not installed here (Debian package gddrescue)");
        const QString source = app.WriteFile("src.bin", PatternBytes(200000));
        {
            FaultySystem system;
            system.FailReads(source, 40000, 1);
            system.FailReads(source, 150000, 1);
            CopyStored(source, app.Path("out.bin"), 1000, 0);
        }
        QProcess reader;
        reader.start("ddrescuelog", {"--show-status", app.Path("out.bin.map")});
        QVERIFY(reader.waitForFinished(10000));
        const QString shown = QString::fromLocal8Bit(reader.readAllStandardOutput());
        QVERIFY2(reader.exitCode() == 0, qPrintable(QString::fromLocal8Bit(reader.readAllStandardError())));
        QVERIFY2(shown.contains(QRegularExpression("non-trimmed: +65536 B, +in +2 area")), qPrintable(shown));
        QVERIFY2(shown.contains(QRegularExpression("non-tried: +1000 B")), qPrintable(shown));
    }

    // No map when every block could be read, and none of an earlier copy is left standing for it.
    void noMapWithoutUnreadableBlocks()
    {
        const QString source = app.WriteFile("src.bin", PatternBytes(70000));
        {
            FaultySystem system;
            system.FailReads(source, 40000, 1);
            CopyStored(source, app.Path("out.bin"), 0, 0);
        }
        QVERIFY(app.Exists("out.bin.map"));
        QVERIFY(QFile::remove(app.Path("out.bin.map")));
        CopyStored(source, app.Path("out.bin"), 0, 0);
        QVERIFY(!app.Exists("out.bin.map"));
        QVERIFY(Form3->Edit2->text().isEmpty());
    }

    // The map is written as a new file that takes its name once complete: a hard link standing there
    // keeps its other name and that file's content, an earlier map is replaced; a name that holds
    // something else than a plain file (a symbolic link, a folder, a fifo) is left as it is, no map is
    // written, and the line names what is there. Nothing is written through what stands there.
    void mapNeverWrittenThroughItsName_data()
    {
        QTest::addColumn<QString>("standing");
        QTest::addColumn<QString>("named");   // what the line names; empty: the map is written
        QTest::newRow("an earlier map") << "map" << "";
        QTest::newRow("a hard link to another file") << "hard link" << "";
        QTest::newRow("a symbolic link") << "link" << "un lien symbolique";
        QTest::newRow("a folder") << "folder" << "un dossier";
        QTest::newRow("a fifo") << "fifo" << "un tube (fifo)";
    }
    void mapNeverWrittenThroughItsName()
    {
        QFETCH(QString, standing);
        QFETCH(QString, named);
        const QString source = app.WriteFile("src.bin", PatternBytes(70000));
        const QByteArray precious("another file's bytes\n");
        const QString victim = app.WriteFile("victim.txt", precious);
        const QString map = app.Path("out.bin.map");
        const QByteArray mapPath = QFile::encodeName(map);
        if (standing == "map")
            app.WriteFile("out.bin.map", QByteArray(100000, '#'));
        else if (standing == "hard link")
            QCOMPARE(::link(QFile::encodeName(victim).constData(), mapPath.constData()), 0);
        else if (standing == "link")
            QCOMPARE(::symlink(QFile::encodeName(victim).constData(), mapPath.constData()), 0);
        else if (standing == "folder")
            QVERIFY(QDir().mkdir(map));
        else
            QCOMPARE(::mkfifo(mapPath.constData(), 0600), 0);
        struct stat before {};
        QCOMPARE(::lstat(mapPath.constData(), &before), 0);
        {
            FaultySystem system;
            system.FailReads(source, 40000, 1);
            CopyStored(source, app.Path("out.bin"), 0, 0);
        }
        QCOMPARE(app.ReadFile("victim.txt"), precious);
        QVERIFY(app.dialogs.Errors().isEmpty());
        struct stat after {};
        QCOMPARE(::lstat(mapPath.constData(), &after), 0);
        if (named.isEmpty()) {
            QCOMPARE(Form3->Edit2->text(), "Carte des blocs illisibles : " + map);
            QVERIFY(S_ISREG(after.st_mode));
            QCOMPARE(after.st_nlink, nlink_t(1));
            std::int64_t currentPos = -1;
            QCOMPARE(ReadMap(map, &currentPos).size(), 3);   // the new map, whole: rescued, bad, rescued
            QVERIFY(!app.ReadFile("out.bin.map").startsWith("##"));
        } else {
            QCOMPARE(Form3->Edit2->text(),
                     QStringLiteral("Carte des blocs illisibles non écrite (%1 porte ce nom) : %2").arg(named, map));
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_mode, before.st_mode);
        }
        // No temporary copy of the map is left beside it.
        QCOMPARE(QDir(app.Folder().Root()).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(".tmp"), QStringList());
    }

    void diskFullStopsTheCopy()
    {
        const QByteArray bytes = PatternBytes(100000);
        const QString source = app.WriteFile("src.bin", bytes);
        const QString destination = app.Path("out.bin");
        FaultySystem system;
        system.DiskFullAt(destination, 50000);
        Form3->Edit2->setText("a note");
        CopyStored(source, destination, 0, 0);

        QCOMPARE(app.dialogs.Errors(), QStringList{"Erreur E/S 112."});
        // What fitted stays written; the counters stay where the failed block left them.
        QVERIFY(app.ReadFile("out.bin") == bytes.left(50000));
        QCOMPARE(Form3->Edit9->text(), QString("100000"));
        QCOMPARE(Form3->Edit10->text(), QString("65536"));
        QCOMPARE(Form3->Edit11->text(), QString("32768"));
        QCOMPARE(Form3->ProgressBar1->Position(), 32768);
        QCOMPARE(Form3->Edit2->text(), QString("a note"));
        QVERIFY(!ToolLoopRunning());
        QVERIFY(Form1->Outils1->menuAction()->isEnabled());
        QVERIFY(Form3->Extract1->isEnabled());
        QVERIFY(!ApplicationTerminated());
    }

    void partialWritesAreCompleted()
    {
        const QByteArray bytes = PatternBytes(100000);
        const QString source = app.WriteFile("src.bin", bytes);
        FaultySystem system;
        system.ShortWrites(app.Path("out.bin"), 1000);   // the system takes at most 1000 bytes a call
        CopyStored(source, app.Path("out.bin"), 0, 0);
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.ReadFile("out.bin") == bytes);
        QCOMPARE(Form3->Edit11->text(), QString("100000"));
    }

    void fileThatCannotBeUsed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing source") << "missing" << "Fichier introuvable.";
        QTest::newRow("destination in a missing folder") << "no folder" << "Nom de fichier incorrect.";
        QTest::newRow("source is a folder") << "folder" << "Accès au fichier refusé.";
        QTest::newRow("source held by another program") << "busy" << "Erreur E/S 32.";
    }
    void fileThatCannotBeUsed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QString source = app.Path("src.bin");
        QString destination = app.Path("out.bin");
        const QByteArray bytes = PatternBytes(1000);
        if (kind == "no folder") {
            app.WriteFile(source, bytes);
            destination = app.Path("nowhere/out.bin");
        } else if (kind == "folder") {
            QVERIFY(QDir(app.Path("")).mkdir("src.bin"));
        }
        std::unique_ptr<FaultySystem> system;
        if (kind == "busy") {
            app.WriteFile(source, bytes);
            system = std::make_unique<FaultySystem>();
            system->FailOpen(source, ETXTBSY);
        }
        const auto permissionsBefore = QFile::permissions(source);
        Form3->Edit2->setText("a note");

        RunCommand(source, "0", "0", destination);
        QVERIFY(Form3->isVisible());
        ChooseExtract();

        QCOMPARE(app.dialogs.Errors(), QStringList{error});
        QVERIFY(app.dialogs.Messages().isEmpty());
        QVERIFY(!QFile::exists(destination));   // nothing created, nothing written
        QCOMPARE(Form3->Edit2->text(), QString("a note"));
        QVERIFY(Form3->Edit11->text().isEmpty());
        QCOMPARE(EndByte, 0);   // the copy never started: the end still means the end of the file
        QVERIFY(!ApplicationTerminated());
        QCOMPARE(QFile::permissions(source), permissionsBefore);   // the tool leaves attributes alone
    }

    // A copy that cannot create its destination leaves an end of 0 as it was: once the destination can
    // be made, "Extract!" copies to the end of the source as it is then, not to its size at the failure.
    void endZeroOutlivesADestinationThatCannotBeCreated()
    {
        const QByteArray bytes = PatternBytes(3000);
        const QString source = app.WriteFile("src.bin", bytes.left(1000));
        const QString destination = app.Path("later/out.bin");
        RunCommand(source, "0", "0", destination);
        ChooseExtract();
        QCOMPARE(app.dialogs.Errors(), QStringList{"Nom de fichier incorrect."});
        QCOMPARE(EndByte, 0);

        app.WriteFile("src.bin", bytes);   // the source has grown meanwhile
        QVERIFY(QDir(app.Path("")).mkdir("later"));
        ChooseExtract();
        QCOMPARE(app.dialogs.Errors().size(), 1);
        QCOMPARE(app.ReadFile(destination), bytes);
        QCOMPARE(Form3->Edit9->text(), QString("3000"));
        QCOMPARE(EndByte, 3000);
    }

    void negativeStartEndsTheCopyOnly()
    {
        const QString source = app.WriteFile("src.bin", PatternBytes(1000));
        app.WriteFile("out.bin", "keep me");
        Form3->Edit2->setText("a note");
        RunCommand(source, "-5", "0", app.Path("out.bin"));
        ChooseExtract();

        QCOMPARE(app.dialogs.Messages(), QStringList{"131 Erreur sur seek(fromf,-5)"});
        const ShownBox box = app.dialogs.OfKind(ShownBox::Kind::Message).constFirst();
        QCOMPARE(box.caption, QString("tessevo"));
        QCOMPARE(box.icon, QString("none"));
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(app.ReadFile("out.bin"), QByteArray("keep me"));   // an existing destination is not emptied
        QVERIFY(!fromf.IsOpen());
        QVERIFY(!tof.IsOpen());
        QVERIFY(!ApplicationTerminated());
        QVERIFY(Form1->isVisible());
        QCOMPARE(Form3->Edit2->text(), QString("a note"));

        // The program goes on: the next command and copy work.
        RunCommand(source, "5", "10", app.Path("out.bin"));
        ChooseExtract();
        QCOMPARE(app.ReadFile("out.bin"), PatternBytes(1000).mid(5, 5));
    }

    void checkedFailureEndsTheCopyOnly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a status left pending before the source opens") << "pending";
        QTest::newRow("the size of the source cannot be had") << "size";
    }
    void checkedFailureEndsTheCopyOnly()
    {
        QFETCH(QString, kind);
        const QString source = app.WriteFile("src.bin", PatternBytes(1000));
        app.WriteFile("out.bin", "keep me");
        OpenDialog1->FileName = source;
        SaveDialog1->FileName = app.Path("out.bin");
        StartByte = 0;
        EndByte = 0;
        QString message;
        static int s_fstats = 0;
        s_fstats = 0;
        if (kind == "pending") {
            SetIoStatus(IoCode::FileNotOpen);   // an earlier quiet operation nobody looked at
            message = "103 Erreur sur: " + source;
        } else {
            // The open looks at the file once; the size query that follows is refused.
            Sys().fstat = [](int fd, struct stat* info) {
                if (++s_fstats >= 2) {
                    errno = EIO;
                    return -1;
                }
                return HostSystemCalls().fstat(fd, info);
            };
            message = "23 Erreur sur filesize(fromf)";
        }
        ChooseExtract();
        Sys() = HostSystemCalls();

        QCOMPARE(app.dialogs.Messages(), QStringList{message});
        QVERIFY(app.dialogs.Errors().isEmpty());
        QCOMPARE(app.ReadFile("out.bin"), QByteArray("keep me"));
        QVERIFY(!fromf.IsOpen());
        QVERIFY(!tof.IsOpen());
        QVERIFY(!ApplicationTerminated());
        QVERIFY(!ToolLoopRunning());
        QCOMPARE(TakeIoStatus(), 0);   // nothing left pending for the next operation
    }

    void destinationIsTheSource_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::newRow("the same name") << "same";
        QTest::newRow("a symbolic link") << "symlink";
        QTest::newRow("a hard link") << "hardlink";
        QTest::newRow("through ..") << "dotdot";
        QTest::newRow("through . and a doubled slash") << "dot";
    }
    void destinationIsTheSource()
    {
        QFETCH(QString, spelling);
        const QByteArray bytes = PatternBytes(100000);
        const QString source = app.WriteFile("src.bin", bytes);
        QDir folder(app.Path(""));
        QVERIFY(folder.mkdir("sub"));
        const QString destination = app.Folder().AnotherSpelling(source, spelling);
        const QStringList filesBefore = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

        RunCommand(source, "0", "0", destination);
        ChooseExtract();

        QCOMPARE(app.dialogs.Messages(),
                 QStringList{QStringLiteral("La destination est le fichier source lui-même : ") + destination});
        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.ReadFile(source) == bytes);
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), filesBefore);
        QVERIFY(!fromf.IsOpen());
        QVERIFY(!tof.IsOpen());
        QVERIFY(!ApplicationTerminated());
    }

    void negativeStoredRange_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("toRead");
        QTest::addColumn<int>("endAfter");
        const QByteArray bytes = PatternBytes(1000);
        QTest::newRow("end before start") << 500 << 100 << bytes.mid(500, 1) << "-400" << 100;
        QTest::newRow("start at the last byte") << 999 << 5 << bytes.mid(999, 1) << "-994" << 5;
        QTest::newRow("start past the end, end 0") << 2000 << 0 << QByteArray() << "-1000" << 1000;
    }
    void negativeStoredRange()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QByteArray, output);
        QFETCH(QString, toRead);
        QFETCH(int, endAfter);
        const QString source = app.WriteFile("src.bin", PatternBytes(1000));
        CopyStored(source, app.Path("out.bin"), start, end);

        QVERIFY(app.dialogs.Errors().isEmpty());
        QVERIFY(app.dialogs.Messages().isEmpty());
        QCOMPARE(app.ReadFile("out.bin"), output);
        QCOMPARE(Form3->Edit9->text(), toRead);
        QCOMPARE(Form3->Edit11->text(), QString::number(output.size()));
        QCOMPARE(EndByte, endAfter);
        QCOMPARE(Form3->ProgressBar1->Max(), 0);
        QVERIFY(Form3->ProgressBar1->maximum() >= 0);
        QVERIFY(Form3->ProgressBar1->value() >= Form3->ProgressBar1->minimum());
        QVERIFY(!fromf.IsOpen());
    }

    void extractUsesTheFileChosenLast()
    {
        const QString first = app.WriteFile("first.bin", PatternBytes(1000, 1));
        const QString second = app.WriteFile("second.bin", PatternBytes(1000, 2));
        RunCommand(first, "100", "200", app.Path("out.bin"));
        // Another command chooses another file in the same open dialog.
        app.dialogs.AnswerFile(second);
        Form1->Checksum1->trigger();
        QCOMPARE(OpenDialog1->FileName, second);
        ChooseExtract();
        QCOMPARE(app.ReadFile("out.bin"), PatternBytes(1000, 2).mid(100, 100));
    }

    void commandShowsTheWindowAsItWasLeft()
    {
        const QString source = app.WriteFile("src.bin", PatternBytes(5000));
        RunCommand(source, "100", "300", app.Path("out.bin"));
        ChooseExtract();
        QVERIFY(Form3->close());
        QVERIFY(!Form3->isVisible());
        RunCommand(source, "0", "0", app.Path("other.bin"));
        QVERIFY(Form3->isVisible());
        QVERIFY(!Form3->isModal());
        // Nothing is cleared until the next copy writes its counters.
        QCOMPARE(Form3->Edit9->text(), QString("200"));
        QCOMPARE(Form3->Edit10->text(), QString("300"));
        QCOMPARE(Form3->Edit11->text(), QString("200"));
        QCOMPARE(Form3->ProgressBar1->Position(), 200);
        QVERIFY(!app.Exists("other.bin"));
    }

    void secondCopyRecreatesTheDestination()
    {
        const QByteArray bytes = PatternBytes(100000);
        const QString source = app.WriteFile("src.bin", bytes);
        RunCommand(source, "0", "0", app.Path("out.bin"));
        {
            FaultySystem system;
            system.FailReads(source, 50000, 1);
            ChooseExtract();
        }
        QCOMPARE(Form3->Edit12->text(), QString("32768"));
        QCOMPARE(Form3->Edit13->text(), QString("32768"));
        QCOMPARE(EndByte, 100000);   // the end of the file, kept for the copies that follow

        app.WriteFile("out.bin", QByteArray(300000, 'x'));   // longer than a copy
        ChooseExtract();
        QVERIFY(app.ReadFile("out.bin") == bytes);
        QCOMPARE(Form3->Edit11->text(), QString("100000"));
        QCOMPARE(Form3->Edit12->text(), QString("32768"));   // left from the earlier copy
        QCOMPARE(Form3->Edit13->text(), QString("32768"));
    }

    // ---- The block-size control ----

    void upDownClicks_data()
    {
        QTest::addColumn<QString>("clicks");   // u = the up arrow, d = the down arrow
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<QString>("shown");    // Edit8
        QTest::newRow("down at 0 moves nothing") << "d" << 0 << 32768 << "32768";
        QTest::newRow("back to position 0") << "ud" << 0 << 1 << "1";
        QTest::newRow("position 1") << "u" << 1 << 2 << "2";
        QTest::newRow("position 9") << QString(9, 'u') << 9 << 512 << "512";
        QTest::newRow("position 15") << QString(15, 'u') << 15 << 32768 << "32768";
        QTest::newRow("position 16") << QString(16, 'u') << 16 << 65536 << "65536";
        QTest::newRow("stops at 16") << QString(40, 'u') << 16 << 65536 << "65536";
        QTest::newRow("down from the stop") << QString(40, 'u') + "d" << 15 << 32768 << "32768";
    }
    void upDownClicks()
    {
        QFETCH(QString, clicks);
        QFETCH(int, position);
        QFETCH(int, chunkSize);
        QFETCH(QString, shown);
        Form3->show();
        QCOMPARE(Form3->Edit8->text(), QString("32768"));
        for (QChar click : clicks) {
            QToolButton* button = click == u'u' ? Form3->UpDown1->UpButton() : Form3->UpDown1->DownButton();
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QCOMPARE(Form3->UpDown1->Position(), position);
        QCOMPARE(ChunkSize, chunkSize);
        QCOMPARE(Form3->Edit8->text(), shown);
    }

    void choiceBeforeACopyDoesNotReachIt()
    {
        const QString source = app.WriteFile("src.bin", PatternBytes(100000));
        Form3->show();
        ClickUp(9);
        QCOMPARE(ChunkSize, 512);
        ReadRecorder probe;
        CopyStored(source, app.Path("out.bin"), 0, 0);
        QCOMPARE(probe.Counts().value(0), 32768);
        QCOMPARE(Form3->Edit8->text(), QString("512"));   // the copy does not write Edit8
    }

    void upDownDuringACopy_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("blockSize");
        QTest::newRow("position 9: a bad sector costs 512 bytes") << 9 << 512;
        QTest::newRow("position 16") << 16 << 65536;
        QTest::newRow("clicks past 16 stay at 65536") << 30 << 65536;
    }
    void upDownDuringACopy()
    {
        QFETCH(int, clicks);
        QFETCH(int, blockSize);
        const qint64 size = 8 << 20;
        const qint64 fault = (6 << 20) + 1000;
        const QByteArray bytes = PatternBytes(size, 5);
        const QString source = app.WriteFile("src.bin", bytes);
        Form3->show();
        FaultySystem system;
        system.FailReads(source, fault, 1);
        DuringCopy during([clicks] { ClickUp(clicks); });
        CopyStored(source, app.Path("out.bin"), 0, 0);

        QVERIFY(during.done);
        const QList<RecordedRead> calls = during.probe.Reads();
        QVERIFY(during.callsBefore > 0 && during.callsBefore < calls.size());
        QVERIFY2(calls[during.callsBefore - 1].offset < fault, "the clicks came too late for the bad sector");
        // From the first block after the clicks on, whole blocks of the new size, in runs of them (at most
        // 1 MiB a read), lowered only near the end.
        QVERIFY(calls[during.callsBefore].count % blockSize == 0);
        QVERIFY(during.probe.Largest() <= qint64(1) << 20);
        for (qsizetype i = 0; i < during.callsBefore; ++i)
            QVERIFY(calls[i].count % 32768 == 0);   // before the clicks, whole default blocks

        RecordedRead failed{};
        for (const RecordedRead& call : calls)
            if (call.offset <= fault && fault < call.offset + call.count)
                failed = call;

        QVERIFY2(failed.count == blockSize, qPrintable(QStringLiteral("%1 %2").arg(failed.offset).arg(failed.count)));
        QCOMPARE(Form3->Edit13->text(), QString::number(blockSize));
        QCOMPARE(Form3->Edit12->text(), QString::number(failed.offset));
        QCOMPARE(Form3->Edit8->text(), QString::number(blockSize));
        const QByteArray output = app.ReadFile("out.bin");
        QCOMPARE(output.size(), bytes.size());
        QVERIFY(output == WithFilledBlocks(bytes, Offsets{failed.offset, blockSize}));
    }

    // ---- A running copy ----

    void runningCopyRefusesASecondStart()
    {
        const QByteArray bytes = PatternBytes(8 << 20);
        const QString source = app.WriteFile("src.bin", bytes);
        const QString other = app.WriteFile("other.bin", PatternBytes(1000, 9));
        bool toolsEnabled = true;
        bool toolsMenuEnabled = true;
        bool extractEnabled = true;
        DuringCopy during([&] {
            toolsEnabled = Form1->Outils1->menuAction()->isEnabled();
            toolsMenuEnabled = Form1->Outils1->isEnabled();   // the menu itself, as well as its title
            extractEnabled = Form3->Extract1->isEnabled();
            OpenDialog1->FileName = other;
            SaveDialog1->FileName = app.Path("second.bin");
            Form3->Extract1->trigger();   // the disabled item
            Form3->Extract1Click();       // the handler itself
            ExtractBytes(other, app.Path("third.bin"));
        });
        CopyStored(source, app.Path("out.bin"), 0, 0);

        QVERIFY(during.done);
        QVERIFY(!toolsEnabled);
        QVERIFY(!toolsMenuEnabled);
        QVERIFY(!extractEnabled);
        QVERIFY(!app.Exists("second.bin"));
        QVERIFY(!app.Exists("third.bin"));
        QVERIFY(app.ReadFile("out.bin") == bytes);   // the running copy went on undisturbed
        QVERIFY(app.dialogs.shown.isEmpty());
        QVERIFY(Form1->Outils1->menuAction()->isEnabled());
        QVERIFY(Form1->Outils1->isEnabled());
        QVERIFY(Form3->Extract1->isEnabled());
    }

    void closingTheMainWindowEndsTheCopy()
    {
        const QByteArray bytes = PatternBytes(8 << 20);
        const QString source = app.WriteFile("src.bin", bytes);
        FaultySystem system;
        DuringCopy during([] { Form1->close(); });
        CopyStored(source, app.Path("out.bin"), 0, 0);

        QVERIFY(during.done);
        QVERIFY(ApplicationTerminated());
        QVERIFY(!fromf.IsOpen());
        QVERIFY(!tof.IsOpen());
        QCOMPARE(system.OpenFiles(), 0);
        QVERIFY(!ToolLoopRunning());
        QVERIFY(app.dialogs.shown.isEmpty());
        // It ended after a whole block, well before the end of the file.
        const QByteArray output = app.ReadFile("out.bin");
        QVERIFY(output.size() < bytes.size());
        QCOMPARE(output.size() % 32768, 0);
        QCOMPARE(qsizetype(BytesWritten), output.size());
        QVERIFY(output == bytes.left(output.size()));
        QCOMPARE(during.probe.Reads().size(), output.size() / 32768);
        // The map says so, for the copy to go on from there: rescued up to where it stopped, not tried
        // after.
        std::int64_t currentPos = -1;
        QCOMPARE(ReadMap(app.Path("out.bin.map"), &currentPos),
                 (QList<MapLine>{{0, output.size(), '+'}, {output.size(), bytes.size() - output.size(), '?'}}));
        QCOMPARE(currentPos, std::int64_t(output.size()));
    }
};

QTEST_MAIN(tst_Extract)
#include "tst_extract.moc"
