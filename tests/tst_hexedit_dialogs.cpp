// The hex editor once end to end through the real Qt file dialog, typed into as a person would: the
// file chosen, a byte typed in sector mode with "Write to file" ticked, and the file on disk checked.

#include "support/AppFixture.h"
#include "support/ModalDriver.h"

#include "app/Form1.h"
#include "hexedit/Form2.h"
#include "platform/QtDialogServices.h"
#include "platform/hexeditor/THexEditor.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

using namespace tessevo;
using namespace tessevo::test;

class tst_HexEditDialogs : public QObject {
    Q_OBJECT
    AppFixture app;
    QtDialogServices real;

private slots:
    void init()
    {
        app.SetUp();
        SetDialogs(&real);
    }
    void cleanup()
    {
        SetDialogs(&app.dialogs);
        app.TearDown();
    }

    void sectorEditThroughTheRealDialog()
    {
        const QByteArray bytes = PatternBytes(3000, 11);
        const QString path = app.WriteFile("disk.img", bytes);
        ModalDriver driver;
        driver.Then(ModalDriver::TypeFileName(path));
        driver.Start();
        Form1->HexaEdit1->trigger();
        QVERIFY2(driver.Done(), qPrintable(driver.log.join(" | ")));
        QCOMPARE(driver.log, QStringList{"Open file for Hexaedit"});
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(" | ")));
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QCOMPARE(Form2->windowTitle(), QString("HexaEditor - size=3000 / sectors=5"));

        // Page 1 by the scroll bar's lower arrow, "Write to file" ticked with the mouse.
        QTest::mouseClick(Form2->ScrollBar1, Qt::LeftButton, {}, QPoint(8, Form2->ScrollBar1->height() - 6));
        QCOMPARE(Form2->ScrollBar1->value(), 1);
        QTest::mouseClick(Form2->CheckBox1, Qt::LeftButton, {}, QPoint(6, Form2->CheckBox1->height() / 2));
        QVERIFY(Form2->CheckBox1->isChecked());

        THexEditor& editor = *Form2->HexEditor1;
        editor.setFocus();
        editor.SetSelStart(0x20);
        QTest::keyClicks(&editor, "3c");
        QByteArray expected = bytes;
        expected[512 + 0x20] = char(0x3C);
        QCOMPARE(app.ReadFile(path), expected);
        QCOMPARE(Form2->Edit2->text(), QString("$1"));
        QTest::mouseClick(&editor, Qt::LeftButton, {}, QPoint(int(editor.Layout().HexDigitX(1, 0)) + 2,
                                                             editor.Layout().RowY(2, editor.TopRow()) + 3));
        QCOMPARE(Form2->Edit1->text(), QString("$221"));
    }
};

QTEST_MAIN(tst_HexEditDialogs)
#include "tst_hexedit_dialogs.moc"
