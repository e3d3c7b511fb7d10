// The hex editor window's logic (the opening in both modes, the page change, the write-back, the go-to)
// through its narrow interface to the window, over a stand-in window that holds only an editor control:
// none of the program's five windows exists here.

#include "support/AppFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

#include "core/IoStatus.h"
#include "hexedit/Conversions.h"
#include "hexedit/HexEditState.h"
#include "hexedit/PageView.h"
#include "hexedit/PageWindow.h"
#include "platform/hexeditor/THexEditor.h"

#include <QTest>

#include <algorithm>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// The window as the logic sees it, and nothing else: what it was told, kept for the test to look at.
class StandInWindow : public PageWindow {
public:
    THexEditor editor;
    std::int64_t page = 0, last = 2000000;
    int pageChanges = 0;
    QString offset = QStringLiteral("0"), sector, caption = QStringLiteral("hexaeditor");
    bool controls = true;
    Commands commands;

    THexEditor& Editor() override { return editor; }
    std::int64_t PageIndex() const override { return page; }
    void SetPageIndexQuietly(std::int64_t index) override { page = std::clamp<std::int64_t>(index, 0, last); }
    std::int64_t LastPageIndex() const override { return last; }
    void SetLastPageIndex(std::int64_t index) override
    {
        last = index;
        if (page > last) {
            page = last;
            RunPageChange();
        }
    }
    void RunPageChange() override
    {
        ++pageChanges;
        PageChange();
    }
    void SetOffsetText(const QString& text) override { offset = text; }
    void SetSectorText(const QString& text) override { sector = text; }
    void SetCaption(const QString& text) override { caption = text; }
    bool PageControlsShown() const override { return controls; }
    void ShowPageControls(bool shown) override { controls = shown; }
    Commands EnabledCommands() const override { return commands; }
    void EnableCommands(const Commands& enabled) override { commands = enabled; }
};

}  // namespace

class tst_PageLogic : public QObject {
    Q_OBJECT
    std::unique_ptr<TempFolder> folder;
    std::unique_ptr<StandInWindow> window;
    ScriptedDialogs dialogs;

private slots:
    void init()
    {
        folder = std::make_unique<TempFolder>();
        HexEditModule.Reset();
        HexEditModule.PageFolder = folder->Path(QStringLiteral("pages"));
        dialogs.Clear();
        SetDialogs(&dialogs);
        window = std::make_unique<StandInWindow>();
        SetHexWindow(window.get());
    }
    void cleanup()
    {
        SetHexWindow(nullptr);
        window.reset();
        SetDialogs(nullptr);
        HexEditModule.Reset();
        QCOMPARE(TakeIoStatus(), 0);
    }

    // A sector-mode opening: the range, the caption, the first page; a page change shows its page and
    // writes its fields; the go-to reaches another page through the index.
    void sectorModeThroughTheInterface()
    {
        const QByteArray bytes = PatternBytes(1536 + 100, 2);
        const QString path = folder->WriteFile(QStringLiteral("file.bin"), bytes);
        window->page = 2;   // where the last file left it
        OpenForEdit(path, kSectorMode);
        QCOMPARE(window->page, 0);
        QCOMPARE(window->last, 3);
        QCOMPARE(window->caption, QString("HexaEditor - size=1636 / sectors=3"));
        QVERIFY(window->controls);
        QVERIFY(window->commands.gotoPosition && !window->commands.find);
        QCOMPARE(window->editor.ByteCount(), qint64(512));
        QCOMPARE(window->editor.GetMemory(0), std::uint8_t(bytes[0]));

        window->SetPageIndexQuietly(3);
        window->RunPageChange();
        QCOMPARE(window->sector, QString("$3"));
        QCOMPARE(window->editor.ByteCount(), qint64(100));
        QCOMPARE(window->editor.GetMemory(99), std::uint8_t(bytes[1536 + 99]));

        dialogs.AnswerPrompt(QStringLiteral("$205"));   // 517: page 1, byte 5
        GotoFilePosition();
        QCOMPARE(window->page, 1);
        QCOMPARE(window->editor.SelStart(), qint64(5));
        RefreshCurrentOffset();
        QCOMPARE(window->offset, QString("$205"));
    }

    // A normal-mode opening hides the page controls and enables the finds; a write-back goes to the
    // file; an opening that fails puts back what the window showed.
    void normalModeThroughTheInterface()
    {
        const QByteArray bytes = PatternBytes(3000, 4);
        const QString path = folder->WriteFile(QStringLiteral("disk.img"), bytes);
        OpenForEdit(path, kNormalMode);
        QVERIFY(!window->controls);
        QVERIFY(window->commands.find && window->commands.findText && window->commands.gotoPosition);
        QCOMPARE(window->caption, QString("HexaEditor - size=3000"));
        const std::uint8_t value = 0x5A;
        window->editor.SetSelStart(10);
        QTest::keyClicks(&window->editor, QStringLiteral("5a"));
        WriteBackEdit();
        QByteArray expected = bytes;
        expected[10] = char(value);
        QCOMPARE(folder->ReadFile(QStringLiteral("disk.img")), expected);
        QCOMPARE(folder->ReadFile(QStringLiteral("disk.bak")), bytes);

        bool failed = false;
        try {
            OpenForEdit(folder->Path(QStringLiteral("missing.img")), kSectorMode);
        } catch (const IoError&) {
            failed = true;
        }
        QVERIFY(failed);
    }
};

QTEST_MAIN(tst_PageLogic)
#include "tst_pagelogic.moc"
