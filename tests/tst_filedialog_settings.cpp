// The program keeps no settings, yet Qt's file dialog keeps its state (view mode, folders visited, side
// panel, column widths) in QtProject.conf under the user's configuration folder. The program's dialogs
// keep that state for the run only: one dialog hands it to the next, and nothing is written under the
// home folder. The home and configuration folders are pointed at a folder of the test's own before Qt
// looks them up, so what the dialogs write there is seen.

#include "support/ModalDriver.h"

#include "core/DialogServices.h"
#include "platform/QtDialogServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <optional>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// Where Qt's file dialogs keep their state when nobody redirects it.
QString QtFileDialogSettingsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("QtProject")).fileName();
}

// Every file and folder under a folder, by its path relative to it.
QStringList Contents(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

}  // namespace

class tst_FileDialogSettings : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    QTemporaryDir files_;   // what the dialogs list and choose from
    QString qtDefault_;     // where Qt writes its dialogs' state when left alone

    QString HomeFolder() const { return home_.path() + QStringLiteral("/home"); }
    QString ConfigFolder() const { return home_.path() + QStringLiteral("/config"); }

    // Runs one open dialog on the files' folder through the services: typing a name and confirming it,
    // or cancelling; a step given runs on the dialog first. Returns the chosen name, if any.
    std::optional<QString> RunDialog(QtDialogServices& services, bool confirm,
                                     const std::function<void(QFileDialog*)>& first = {})
    {
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            if (first)
                first(qobject_cast<QFileDialog*>(modal));
            if (confirm)
                ModalDriver::TypeFileName(QStringLiteral("chosen.bin"))(modal);
            else
                ModalDriver::CancelFileDialog()(modal);
        });
        driver.Start();
        FileDialogRequest request;
        request.title = QStringLiteral("Open file 1");
        request.initialDir = files_.path();
        const bool confirmed = services.RunFileDialog(request);
        if (!driver.Done() || !driver.unexpected.isEmpty())
            qWarning("the dialog did not run as scripted: %s", qPrintable(driver.unexpected.join(" | ")));
        return confirmed ? std::optional<QString>(request.fileName) : std::nullopt;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        QVERIFY(files_.isValid());
        QVERIFY(QDir().mkpath(HomeFolder()));
        qputenv("HOME", QFile::encodeName(HomeFolder()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigFolder()));
        QFile chosen(files_.filePath(QStringLiteral("chosen.bin")));
        QVERIFY(chosen.open(QIODevice::WriteOnly));
        chosen.write("bytes");
        chosen.close();
        // Qt has not looked up the user's settings folder before this point: left alone, the dialogs'
        // state would go into the test's configuration folder.
        qtDefault_ = QtFileDialogSettingsFile();
        QCOMPARE(qtDefault_, ConfigFolder() + QStringLiteral("/QtProject.conf"));
    }

    void aDialogWritesNothingUnderHome_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("a name chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void aDialogWritesNothingUnderHome()
    {
        QFETCH(bool, confirm);
        {
            QtDialogServices services;
            const std::optional<QString> chosen = RunDialog(services, confirm);
            QCOMPARE(chosen.has_value(), confirm);
            if (confirm)
                QCOMPARE(QFileInfo(*chosen).fileName(), QString("chosen.bin"));
            QVERIFY2(Contents(home_.path()) == QStringList{"home"}, qPrintable(Contents(home_.path()).join(", ")));
        }
        // Nor once the services are gone.
        QVERIFY2(Contents(home_.path()) == QStringList{"home"}, qPrintable(Contents(home_.path()).join(", ")));
        QVERIFY(!QFile::exists(qtDefault_));
    }

    void oneDialogHandsItsStateToTheNext()
    {
        // A person who switches a dialog to the list view finds the next dialog of the run in it, as
        // Qt's dialogs do everywhere.
        QtDialogServices services;
        QFileDialog::ViewMode before = QFileDialog::Detail;
        QVERIFY(RunDialog(services, true, [&](QFileDialog* dialog) {
            before = dialog->viewMode();
            if (auto* list = dialog->findChild<QToolButton*>(QStringLiteral("listModeButton")))
                QTest::mouseClick(list, Qt::LeftButton);
        }));
        QCOMPARE(before, QFileDialog::Detail);
        QFileDialog::ViewMode next = QFileDialog::Detail;
        QVERIFY(!RunDialog(services, false, [&](QFileDialog* dialog) { next = dialog->viewMode(); }));
        QCOMPARE(next, QFileDialog::List);
        QVERIFY2(Contents(home_.path()) == QStringList{"home"}, qPrintable(Contents(home_.path()).join(", ")));
    }

    void theRunsStateGoesWithTheServices()
    {
        // From their first dialog on, the state is in a folder of the services' own; when they go, the
        // folder goes and Qt's own place is back. Services that showed no file dialog made nothing.
        QString during;
        {
            QtDialogServices services;
            {
                ModalDriver driver;   // a box first, no file dialog yet
                driver.Then(ModalDriver::ClickButton(QStringLiteral("OK")));
                driver.Start();
                services.ShowMessage(QStringLiteral("Merge done"));
                QVERIFY(driver.Done());
            }
            QCOMPARE(QtFileDialogSettingsFile(), qtDefault_);
            QVERIFY(RunDialog(services, true));
            during = QtFileDialogSettingsFile();
            QVERIFY(during != qtDefault_);
            QVERIFY2(QFile::exists(during), qPrintable(during));
            QVERIFY(!during.startsWith(home_.path()));
            QCOMPARE(QFileInfo(QFileInfo(during).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                     QFile::Permissions());   // a folder only the user can read
        }
        QVERIFY(!QFileInfo::exists(QFileInfo(during).path()));
        QCOMPARE(QtFileDialogSettingsFile(), qtDefault_);

        // A new run starts from Qt's defaults: the list view of the last test is not remembered.
        QtDialogServices services;
        QFileDialog::ViewMode mode = QFileDialog::List;
        QVERIFY(!RunDialog(services, false, [&](QFileDialog* dialog) { mode = dialog->viewMode(); }));
        QCOMPARE(mode, QFileDialog::Detail);
    }
};

QTEST_MAIN(tst_FileDialogSettings)
#include "tst_filedialog_settings.moc"
