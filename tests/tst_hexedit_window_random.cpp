// The hex editor window used over a long random run, in sector and normal mode: page changes through the
// scroll bar, typed digits and characters, the cursor keys, undo and redo, "Goto", "Find hexa", openings of
// one file or another, with "Write to file" ticked or not. After every step the files on disk are held
// against a plain reference of what the write-back must have put there, the page the editor holds against
// the page the scroll bar names, and the two fields against what the refreshing events write.
// The seed is fixed; TESSEVO_HEXWINDOW_SEED=<n> replays another run, printed with the last steps on a failure.

#include "support/AppFixture.h"
#include "support/HexEditSupport.h"
#include "support/IoStatusCheck.h"

#include "core/IoStatus.h"
#include "hexedit/Form2.h"
#include "hexedit/HexEditState.h"
#include "platform/hexeditor/THexEditor.h"
#include "platform/hexeditor/model/ByteModel.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QScrollBar>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tessevo;
using namespace tessevo::test;

namespace {

constexpr int kPage = 512;

QString Dollar(qint64 value) { return QStringLiteral("$") + QString::number(quint32(value), 16).toUpper(); }

}  // namespace

class tst_HexEditWindowRandom : public QObject {
    Q_OBJECT
    AppFixture app;

    std::mt19937 rng;
    QMap<QString, QByteArray> disk;   // every file of the folder, by name, as it must stand
    QString current;                  // name of the file open in the window
    std::uint8_t mode = kSectorMode;
    QSet<qint64> undone;              // indexes an undo or a redo changed, not written back yet
    QSet<qint64> undoneMaybe;         // bytes an undo or a redo may have touched unseen
    bool backupTaken = false;         // normal mode: this opening's backup is made
    bool changedElsewhere = false;    // normal mode: another program changed the file since it was read or written
    // Sector mode: what the file held at the page's last byte before another program cut it off.
    std::optional<char> lastByteBeforeCut;
    bool viewStale = false;           // the open file changed on disk since the editor's bytes were read
    bool refusalSaid = false;         // a key's write-back was refused as the file changed: no more till a load
    QStringList steps;

    int Random(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

    static THexEditor* Editor() { return Form2->HexEditor1; }
    static int Page() { return Form2->ScrollBar1->value(); }
    qint64 PageBase() const { return mode == kSectorMode ? qint64(Page()) * kPage : 0; }

    QByteArray NamedBytes() const
    {
        const QByteArray& file = disk[current];
        if (mode == kNormalMode)
            return file;
        return file.mid(qsizetype(PageBase()), kPage);
    }

    void Note(const QString& step)
    {
        steps << step;
        if (steps.size() > 20)
            steps.removeFirst();
    }

    QString Trail() const { return QStringLiteral("steps (last first): ") + QStringList(steps.rbegin(), steps.rend()).join(QStringLiteral(" | ")); }

    int RandomSize()
    {
        static const int sizes[] = {0, 1, 511, 512, 513, 1024, 1536, 2048, 2500, 4097};
        if (Random(0, 3) == 0)
            return Random(0, 6 * kPage);
        return sizes[Random(0, int(std::size(sizes)) - 1)];
    }

    // The whole folder against the reference: the edited file, the others, the backups.
    bool FolderMatches(QString* why) const
    {
        const QDir folder(app.Folder().Root());
        const QStringList names = folder.entryList(QDir::Files | QDir::Hidden);
        if (QSet<QString>(names.begin(), names.end()) != QSet<QString>(disk.keyBegin(), disk.keyEnd())) {
            *why = QStringLiteral("files %1, expected %2").arg(names.join(','), QStringList(disk.keys()).join(','));
            return false;
        }
        for (auto it = disk.begin(); it != disk.end(); ++it) {
            const QByteArray actual = app.ReadFile(it.key());
            if (actual == it.value())
                continue;
            qsizetype at = 0;
            while (at < std::min(actual.size(), it.value().size()) && actual[at] == it.value()[at])
                ++at;
            *why = QStringLiteral("%1 differs at %2 (size %3, expected %4): %5, expected %6")
                       .arg(it.key()).arg(at).arg(actual.size()).arg(it.value().size())
                       .arg(QString::fromLatin1(actual.mid(at, 4).toHex()), QString::fromLatin1(it.value().mid(at, 4).toHex()));
            return false;
        }
        return true;
    }

    // Sends the press, takes what the release must write from the editor as the press left it, sends
    // the release.
    void Key(int key, Qt::KeyboardModifiers modifiers, char character = 0)
    {
        const QByteArray beforePress = EditorBytes();
        const bool focusBefore = Editor()->hasFocus();
        if (character)
            QTest::keyPress(Editor(), character, modifiers);
        else
            QTest::keyPress(Editor(), Qt::Key(key), modifiers);
        // A Tab that took the focus on to the next control: its release (and its modifier's) is that
        // control's, and writes nothing.
        const bool focusLeft = focusBefore && !Editor()->hasFocus();
        if ((key == Qt::Key_Z || key == Qt::Key_Y) && modifiers.testFlag(Qt::ControlModifier)) {
            // what the undo or redo changed is written at the next write-back
            const QByteArray held = EditorBytes();
            for (qsizetype i = 0; i < held.size(); ++i) {
                if (i >= beforePress.size() || held[i] != beforePress[i])
                    undone.insert(i);
            }
            // An undo or redo of bytes typed over with their own values changes nothing to see, yet
            // they count as changed by it (one step may span several bytes typed in a row): any byte
            // of the editor may reach the file then, with the value the editor holds.
            for (qsizetype i = 0; i < held.size(); ++i)
                undoneMaybe.insert(i);
        }
        static const QSet<int> navigation = {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down};
        // QTest releases Control or Shift after the key itself: that release writes back too.
        const bool writes = Form2->CheckBox1->isChecked() && !focusLeft
                            && (!navigation.contains(key) || modifiers.testFlag(Qt::ControlModifier)
                                || modifiers.testFlag(Qt::ShiftModifier));
        QString refusal;   // the error box the write-back must show, writing nothing
        if (writes && !refusalSaid) {
            const QByteArray held = EditorBytes();
            QByteArray& file = disk[current];
            if (mode == kNormalMode) {
                if (!Editor()->DataFileName().isEmpty()) {
                    if (changedElsewhere) {
                        refusal = ErrorBoxText(IoErrorMessage(IoCode::ChangedElsewhere));
                    } else {
                        if (Editor()->Modified() && !backupTaken) {
                            disk[BackupOf(current)] = file;
                            backupTaken = true;
                        }
                        file = held;
                    }
                }
            } else {
                const qint64 base = PageBase();
                const qint64 i = Editor()->SelStart();
                const qint64 count = held.size();
                QSet<qint64> indexes = undone;
                if (i > 0 && i - 1 < count)
                    indexes.insert(i - 1);
                if (count > 0 && i == count - 1) {
                    const qsizetype last = qsizetype(base + count - 1);
                    const char onDisk = last < file.size() ? file[last] : lastByteBeforeCut.value_or(held[count - 1]);
                    if (held[count - 1] != onDisk)
                        indexes.insert(count - 1);
                }
                for (const qint64 index : indexes) {
                    if (index < count && base + index >= file.size())
                        refusal = ErrorBoxText(IoErrorMessage(IoCode::CutElsewhere));
                }
                if (refusal.isEmpty()) {
                    for (const qint64 index : indexes) {
                        if (index < count)
                            file[qsizetype(base + index)] = held[qsizetype(index)];
                    }
                }
            }
            if (refusal.isEmpty())
                undone.clear();
        }
        if (character)
            QTest::keyRelease(Editor(), character, modifiers);
        else
            QTest::keyRelease(Editor(), Qt::Key(key), modifiers);
        if (!refusal.isEmpty()) {
            // Said once, at the first release that writes back; the next releases write nothing.
            QCOMPARE(app.dialogs.Errors(), QStringList{refusal});
            app.dialogs.Clear();
            refusalSaid = true;
        } else {
            QCOMPARE(app.dialogs.Errors(), QStringList());
        }
        if (writes && refusalSaid)
            return;
        if (writes && mode == kSectorMode && refusal.isEmpty()) {
            // such a byte may reach the file with the value the editor holds, and with no other
            const QByteArray held = EditorBytes();
            const QByteArray actual = app.ReadFile(current);
            for (const qint64 index : undoneMaybe) {
                const qsizetype at = qsizetype(PageBase() + index);
                if (index < held.size() && at < actual.size() && actual[at] == held[qsizetype(index)])
                    disk[current][at] = held[qsizetype(index)];
            }
        }
        if (writes && refusal.isEmpty())
            undoneMaybe.clear();
    }

    static QString BackupOf(const QString& name) { return QFileInfo(name).completeBaseName() + QStringLiteral(".bak"); }

    // A new page in the editor: nothing of the last one waits to be written.
    void PageLoaded()
    {
        undone.clear();
        undoneMaybe.clear();
        lastByteBeforeCut.reset();
        viewStale = false;
        refusalSaid = false;
    }

    // Another program changes a file of the folder: grows it, cuts it, puts a new file in its place or
    // only touches it. The editor's normal-mode write-backs must refuse the open file from then on; in
    // sector mode the page is read afresh at each load, and a write-back at or past the end is refused.
    void OtherProgramChanges()
    {
        const QString name = Random(0, 2) > 0 ? current : (current == QStringLiteral("a.bin") ? QStringLiteral("b.bin") : QStringLiteral("a.bin"));
        QByteArray& file = disk[name];
        const bool sectorPage = name == current && mode == kSectorMode;
        int how = Random(0, 3);   // 0 grow, 1 cut, 2 replace, 3 touch
        if (sectorPage && how >= 2)
            how = how - 2;        // the page's bytes before the end keep their values
        const QByteArray path = QFile::encodeName(app.Path(name));
        // In sector mode the open file keeps its count of pages, so the scroll bar's range the next load
        // sets stays the one the steps pick pages from; a cut still reaches into the page shown.
        const int pageEnd = int(file.size() / kPage) * kPage;
        if (sectorPage && how == 0 && file.size() - pageEnd == kPage - 1)
            how = 3;
        if (how == 0) {
            const int room = sectorPage ? pageEnd + kPage - 1 - int(file.size()) : 700;
            const QByteArray more = PatternBytes(Random(1, room), 9);
            QFile out(app.Path(name));
            QVERIFY(out.open(QIODevice::Append));
            QCOMPARE(out.write(more), more.size());
            out.close();
            file += more;
        } else if (how == 1) {
            const int size = Random(sectorPage ? pageEnd : 0, int(file.size()));
            const qsizetype last = qsizetype(PageBase() + Editor()->ByteCount() - 1);
            if (sectorPage && Editor()->ByteCount() > 0 && last < file.size() && last >= size && !lastByteBeforeCut)
                lastByteBeforeCut = file[last];
            QCOMPARE(::truncate(path.constData(), size), 0);
            file.truncate(size);
        } else if (how == 2) {
            const QByteArray fresh = PatternBytes(RandomSize(), 5);
            app.WriteFile(QStringLiteral("fresh.tmp"), fresh);
            QCOMPARE(::rename(QFile::encodeName(app.Path(QStringLiteral("fresh.tmp"))).constData(), path.constData()), 0);
            file = fresh;
        } else {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000 + Random(0, 1000000), Random(0, 999999999)}};
            QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        }
        Note(QStringLiteral("other program: %1 %2 (now %3 bytes)").arg(QStringList{QStringLiteral("grows"), QStringLiteral("cuts"), QStringLiteral("replaces"), QStringLiteral("touches")}[how], name).arg(file.size()));
        if (name == current) {
            viewStale = true;
            changedElsewhere = mode == kNormalMode;
        }
    }

    // The scroll bar moved by the action: the page change runs when the position really changed.
    void ScrollStep()
    {
        QScrollBar* bar = Form2->ScrollBar1;
        const int before = bar->value();
        const qint64 selBefore = Editor()->SelStart();
        const QString edit1Before = Form2->Edit1->text();
        const QString edit2Before = Form2->Edit2->text();
        const int choice = Random(0, 6);
        switch (choice) {
        case 0: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case 1: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case 2: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        case 3: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case 4: bar->triggerAction(QAbstractSlider::SliderToMaximum); break;
        default: bar->setValue(Random(-2, bar->maximum() + 3)); break;
        }
        Note(QStringLiteral("scroll %1: %2 -> %3").arg(choice).arg(before).arg(bar->value()));
        if (bar->value() == before) {
            QCOMPARE(Form2->Edit1->text(), edit1Before);
            return;
        }
        PageLoaded();
        if (mode == kSectorMode) {
            QCOMPARE(Form2->Edit2->text(), Dollar(bar->value()));
            QCOMPARE(Form2->Edit1->text(), Dollar(selBefore + qint64(kPage) * bar->value()));
        } else {
            QCOMPARE(Form2->Edit2->text(), edit2Before);
        }
        QCOMPARE(Editor()->SelStart(), qint64(0));
        QCOMPARE(EditorBytes(), NamedBytes());
    }

    // A second page change arriving from the events a page load lets run: once the loads have ended
    // the editor holds the page the scroll bar names.
    void OverlappingPageChange()
    {
        QScrollBar* bar = Form2->ScrollBar1;
        const int first = Random(0, bar->maximum());
        const int second = Random(0, bar->maximum());
        Note(QStringLiteral("pages %1 then %2 during its load").arg(first).arg(second));
        const int before = bar->value();
        QTimer::singleShot(0, bar, [bar, second] { bar->setValue(second); });
        bar->setValue(first);
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), second);
        if (first == before && second == before)
            return;   // no page change at all
        PageLoaded();
        QCOMPARE(Form2->Edit2->text(), Dollar(Page()));
        QCOMPARE(EditorBytes(), NamedBytes());
    }

    // An opening; while the editor holds normal-mode edits not in the file, it asks first, and each of
    // the three answers is taken at random (a save that is refused ends the opening too).
    void Open(const QString& name, std::uint8_t newMode, bool mayCancel = true)
    {
        Note(QStringLiteral("open %1 (%2 bytes) mode %3").arg(name).arg(disk[name].size()).arg(newMode));
        const bool asks = mode == kNormalMode && Editor()->Modified();
        const int answer = asks ? Random(0, mayCancel ? 2 : 1) : -1;
        static const DialogServices::SaveChoice choices[] = {DialogServices::SaveChoice::Save,
                                                             DialogServices::SaveChoice::Discard,
                                                             DialogServices::SaveChoice::Cancel};
        if (asks) {
            Note(QStringLiteral("the question answered %1").arg(answer));
            app.dialogs.AnswerSaveQuestion(choices[answer]);
        }
        const QByteArray held = EditorBytes();
        OpenInHexEditor(app, app.Path(name), newMode);
        QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::SaveQuestion).size(), asks ? 1 : 0);
        QVERIFY(app.dialogs.ScriptUsedUp());
        if (answer == 0) {
            if (changedElsewhere) {
                QCOMPARE(app.dialogs.Errors(), QStringList{ErrorBoxText(IoErrorMessage(IoCode::ChangedElsewhere))});
                app.dialogs.Clear();
                return;   // nothing was saved, nothing opened
            }
            if (!backupTaken)
                disk[BackupOf(current)] = disk[current];
            disk[current] = held;
        }
        app.dialogs.Clear();
        if (answer == 2)
            return;   // the edits and the file held stay
        current = name;
        mode = newMode;
        backupTaken = false;
        changedElsewhere = false;
        PageLoaded();
        QCOMPARE(Page(), 0);
        if (newMode == kSectorMode)
            QCOMPARE(Form2->ScrollBar1->maximum(), int(disk[name].size() / kPage));
        QCOMPARE(EditorBytes(), NamedBytes());
    }

    void Goto()
    {
        const qint64 count = Editor()->ByteCount();
        if (count < 1)
            return;   // no prompt
        const int before = Page();
        const qint64 selBefore = Editor()->SelStart();
        const QString edit1Before = Form2->Edit1->text();
        const int size = int(disk[current].size());
        const int n = Random(0, 4) == 0 ? Random(-600, -1) : Random(0, size + 700);
        Note(QStringLiteral("goto %1").arg(n));
        app.dialogs.Clear();
        app.dialogs.AnswerPrompt(QString::number(n));
        Form2->Goto1->trigger();
        QVERIFY(app.dialogs.ScriptUsedUp());
        int page = 0;
        if (mode == kSectorMode) {
            page = std::clamp(n / kPage, 0, Form2->ScrollBar1->maximum());
            QCOMPARE(Page(), page);
            // The go-to writes no field itself; a page change writes the cursor's old place on the new page.
            QCOMPARE(Form2->Edit1->text(), page != before ? Dollar(selBefore + qint64(kPage) * page) : edit1Before);
            if (page != before) {
                PageLoaded();
                if (n - qint64(kPage) * page < 0 || n - qint64(kPage) * page >= Editor()->ByteCount())
                    QCOMPARE(EditorBytes(), NamedBytes());   // the page just loaded, the cursor not moved
            }
        }
        if (mode == kNormalMode)
            QCOMPARE(Form2->Edit1->text(), edit1Before);
        const qint64 target = n - qint64(kPage) * page;
        if (target >= 0 && target < Editor()->ByteCount()) {
            QCOMPARE(Editor()->SelStart(), target);
            QVERIFY(app.dialogs.OfKind(ShownBox::Kind::Message).isEmpty());
        } else {
            QCOMPARE(app.dialogs.OfKind(ShownBox::Kind::Message).value(0).text, QStringLiteral("Invalid position"));
        }
        app.dialogs.Clear();
    }

    void FindHexa()
    {
        const QByteArray held = EditorBytes();
        if (held.isEmpty())
            return;
        const int at = Random(0, int(held.size()) - 1);
        const QByteArray pattern = held.mid(at, Random(1, 3));
        Note(QStringLiteral("find %1").arg(QString::fromLatin1(pattern.toHex())));
        app.dialogs.Clear();
        app.dialogs.AnswerPrompt(QString::fromLatin1(pattern.toHex()));
        Form2->Find1->trigger();
        QVERIFY(app.dialogs.ScriptUsedUp());
        // The selection, when found, holds the pattern.
        const qint64 first = std::min(Editor()->SelStart(), Editor()->SelEnd());
        if (app.dialogs.OfKind(ShownBox::Kind::Message).isEmpty())
            QCOMPARE(held.mid(qsizetype(first), pattern.size()), pattern);
        app.dialogs.Clear();
    }

    void Step()
    {
        const int what = Random(0, 99);
        if (what < 12) {
            if (mode == kSectorMode)   // a normal-mode opening hides the scroll bar, at page 0
                ScrollStep();
        } else if (what < 40) {
            const char digit = "0123456789abcdefABCDEF"[Random(0, 21)];
            Note(QStringLiteral("type %1 at %2").arg(QChar(digit)).arg(Editor()->SelStart()));
            Key(QChar(digit).toUpper().unicode(), Qt::NoModifier, digit);
        } else if (what < 46) {
            const char letter = char(Random('!', '~'));
            Note(QStringLiteral("char %1 at %2").arg(QChar(letter)).arg(Editor()->SelStart()));
            Key(QChar(letter).toUpper().unicode(), Qt::NoModifier, letter);
        } else if (what < 49) {
            Note(QStringLiteral("tab"));
            Key(Qt::Key_Tab, Qt::NoModifier);
        } else if (what < 70) {
            static const int keys[] = {Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,
                                       Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown};
            const int key = keys[Random(0, int(std::size(keys)) - 1)];
            const int pick = Random(0, 7);
            const Qt::KeyboardModifiers modifiers = pick == 0 ? Qt::KeyboardModifiers(Qt::ControlModifier)
                                                    : pick == 1 ? Qt::KeyboardModifiers(Qt::ShiftModifier)
                                                                : Qt::KeyboardModifiers(Qt::NoModifier);
            Note(QStringLiteral("key %1 modifiers %2").arg(key, 0, 16).arg(int(modifiers), 0, 16));
            Key(key, modifiers);
        } else if (what < 78) {
            const int key = Random(0, 1) ? Qt::Key_Z : Qt::Key_Y;
            Note(QStringLiteral("ctrl+%1").arg(key == Qt::Key_Z ? 'Z' : 'Y'));
            Key(key, Qt::ControlModifier);
        } else if (what < 83) {
            Form2->CheckBox1->setChecked(!Form2->CheckBox1->isChecked());
            Note(QStringLiteral("write to file %1").arg(Form2->CheckBox1->isChecked()));
        } else if (what < 88) {
            Goto();
        } else if (what < 91) {
            if (mode == kNormalMode)
                FindHexa();
            else
                OverlappingPageChange();
        } else if (what < 95) {
            Note(QStringLiteral("click"));
            Form2->HexEditor1Click();
            QCOMPARE(Form2->Edit1->text(), Dollar(Editor()->SelStart() + PageBase()));
        } else if (what < 97) {
            OtherProgramChanges();
        } else {
            const QString name = Random(0, 1) ? QStringLiteral("a.bin") : QStringLiteral("b.bin");
            Open(name, Random(0, 1) ? kNormalMode : kSectorMode);
        }
    }

    void Check()
    {
        QString why;
        QVERIFY2(FolderMatches(&why), qPrintable(why));
        // The editor holds as many bytes as the page (or file) the window names, as it was read.
        if (!viewStale)
            QCOMPARE(EditorBytes().size(), NamedBytes().size());
        QVERIFY(app.dialogs.OfKind(ShownBox::Kind::Error).isEmpty());
        VerifyNoIoStatusPending();
    }

private slots:
    void init() { app.SetUp(); }
    void cleanup() { app.TearDown(); }

    void randomRun_data()
    {
        QTest::addColumn<int>("run");
        for (int run = 0; run < 40; ++run)
            QTest::newRow(qPrintable(QStringLiteral("run %1").arg(run))) << run;
    }
    void randomRun()
    {
        QFETCH(int, run);
        bool given = false;
        const unsigned base = qEnvironmentVariableIntValue("TESSEVO_HEXWINDOW_SEED", &given);
        const unsigned seed = (given ? base : 20261222u) + unsigned(run);
        rng.seed(seed);
        disk.clear();
        steps.clear();
        disk[QStringLiteral("a.bin")] = PatternBytes(RandomSize(), 1);
        disk[QStringLiteral("b.bin")] = PatternBytes(RandomSize(), 2);
        for (auto it = disk.begin(); it != disk.end(); ++it)
            app.WriteFile(it.key(), it.value());
        Form2->CheckBox1->setChecked(Random(0, 1) == 1);
        Open(QStringLiteral("a.bin"), Random(0, 1) ? kNormalMode : kSectorMode);
        for (int step = 0; step < 300; ++step) {
            Step();
            if (!QTest::currentTestFailed())
                Check();
            if (QTest::currentTestFailed()) {
                qWarning("seed %u, step %d; %s", seed, step, qPrintable(Trail()));
                return;
            }
        }
    }
};

QTEST_MAIN(tst_HexEditWindowRandom)
#include "tst_hexedit_window_random.moc"
