// The command boundary: whatever a handler throws ends that handler, shows one I/O error box (with
// the period rule) and goes back to the event loop. Handlers are entered the way Qt enters them: a menu
// action's trigger and a mouse click on a button.

#include "support/AppFixture.h"
#include "support/ModalDriver.h"

#include "app/Form1.h"
#include "core/AlignedBuffer.h"
#include "core/CommandBoundary.h"
#include "core/FileHandle.h"
#include "core/IoStatus.h"
#include "core/Numbers.h"
#include "platform/QtDialogServices.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <csignal>
#include <new>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

using namespace tessevo;
using namespace tessevo::test;

namespace {

// What a handler does before it fails.
enum class Fault {
    None,
    IoErrorNotFound,
    IoErrorMedium,
    PendingQuietFailure,
    RaisingOpenOfMissingFile,
    Conversion,
    BadAlloc,
    HugeBuffer,
    StdException,
    StdExceptionWithPeriod,
    FailureEndingInParenthesis,
    EmptyWhat,
    NotAnException,
};

class EmptyMessage : public std::exception {
public:
    const char* what() const noexcept override { return ""; }
};

// A window with one menu item and one button, both connected through the boundary.
class Window : public QWidget {
public:
    explicit Window(const QString& missingFile) : missingFile_(missingFile)
    {
        auto* layout = new QVBoxLayout(this);
        auto* bar = new QMenuBar(this);
        QMenu* menu = bar->addMenu("Tools");
        Item1 = menu->addAction("Run");
        layout->setMenuBar(bar);
        Button1 = new QPushButton("Run", this);
        layout->addWidget(Button1);
        connect(Item1, &QAction::triggered, this, Guarded(this, &Window::Item1Click));
        connect(Button1, &QPushButton::clicked, this, Guarded(this, &Window::Button1Click));
    }

    QAction* Item1;
    QPushButton* Button1;
    Fault fault = Fault::None;
    int started = 0;
    int finished = 0;   // handlers that got past the failing statement

    void Item1Click() { Run(); }
    void Button1Click() { Run(); }

private:
    void Run()
    {
        ++started;
        switch (fault) {
        case Fault::None: break;
        case Fault::IoErrorNotFound: throw IoError(IoCode::FileNotFound);
        case Fault::IoErrorMedium: throw IoError(IoCode::MediumError);
        case Fault::PendingQuietFailure: {
            FileHandle file;
            file.CloseQuiet();   // quiet: only the status is set
            RaiseIfIoFailed();
            break;
        }
        case Fault::RaisingOpenOfMissingFile: {
            FileHandle file;
            file.Bind(missingFile_);
            file.OpenExisting();
            break;
        }
        case Fault::Conversion: ParseInteger("12x"); break;
        case Fault::BadAlloc: throw std::bad_alloc();
        case Fault::HugeBuffer: {
            AlignedBuffer buffer(std::size_t(1) << 62);
            buffer.data()[0] = 0;
            break;
        }
        case Fault::StdException: throw std::runtime_error("boom");
        case Fault::StdExceptionWithPeriod: throw std::logic_error("Stop.");
        case Fault::FailureEndingInParenthesis: throw Failure("Fichier trop volumineux (2 Go)");
        case Fault::EmptyWhat: throw EmptyMessage();
        case Fault::NotAnException: throw 42;
        }
        ++finished;
    }

    QString missingFile_;
};

// A signal with arguments, as a key release carries them.
class KeySource : public QObject {
    Q_OBJECT
signals:
    void KeyUp(int key, Qt::KeyboardModifiers modifiers);
};

class KeyReceiver : public QObject {
public:
    QList<std::pair<int, int>> calls;
    bool fail = false;
    void HexEditor1KeyUp(int key, Qt::KeyboardModifiers modifiers)
    {
        calls.append({key, int(modifiers)});
        if (fail)
            throw IoError(IoCode::DiskFull);
    }
};

}  // namespace

Q_DECLARE_METATYPE(Fault)

class tst_CommandBoundary : public QObject {
    Q_OBJECT
    AppFixture app;

private slots:
    void init() { app.SetUp(); }
    void cleanup() { app.TearDown(); }

    void failureBecomesOneErrorBox_data()
    {
        QTest::addColumn<bool>("button");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("text");
        struct Row {
            const char* name;
            Fault fault;
            const char* text;
        };
        const Row rows[] = {
            {"I/O error, missing file", Fault::IoErrorNotFound, "Fichier introuvable."},
            {"I/O error, medium", Fault::IoErrorMedium, "Erreur E/S 23."},
            {"quiet failure raised later", Fault::PendingQuietFailure, "Erreur E/S 103."},
            {"raising open of a missing file", Fault::RaisingOpenOfMissingFile, "Fichier introuvable."},
            {"conversion", Fault::Conversion, "'12x' n'est pas une valeur entière correcte."},
            {"bad_alloc", Fault::BadAlloc, "Mémoire insuffisante."},
            {"buffer too large", Fault::HugeBuffer, "Mémoire insuffisante."},
            {"other exception", Fault::StdException, "boom."},
            {"other exception ending in a period", Fault::StdExceptionWithPeriod, "Stop."},
            {"failure ending in a parenthesis", Fault::FailureEndingInParenthesis,
             "Fichier trop volumineux (2 Go)"},
            {"exception without a text", Fault::EmptyWhat, "Erreur inattendue."},
            {"not an exception class", Fault::NotAnException, "Erreur inattendue."},
        };
        for (const Row& row : rows) {
            QTest::addRow("menu item, %s", row.name) << false << row.fault << QString(row.text);
            QTest::addRow("button, %s", row.name) << true << row.fault << QString(row.text);
        }
    }

    void failureBecomesOneErrorBox()
    {
        QFETCH(bool, button);
        QFETCH(Fault, fault);
        QFETCH(QString, text);
        Window window(app.Path("missing.bin"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.fault = fault;
        for (int time = 1; time <= 2; ++time) {   // the window stays usable after a failure
            if (button)
                QTest::mouseClick(window.Button1, Qt::LeftButton);
            else
                window.Item1->trigger();
            QCOMPARE(window.started, time);
            QCOMPARE(window.finished, 0);
            QCOMPARE(app.dialogs.shown.size(), time);
            const ShownBox& box = app.dialogs.shown.back();
            QCOMPARE(box.kind, ShownBox::Kind::Error);
            QCOMPARE(box.caption, QString("tessevo"));
            QCOMPARE(box.icon, QString("stop"));
            QCOMPARE(box.text, text);
            QCOMPARE(PeekIoStatus(), 0);   // a raised failure leaves nothing pending
        }
    }

    void successShowsNothing_data()
    {
        QTest::addColumn<bool>("button");
        QTest::newRow("menu item") << false;
        QTest::newRow("button") << true;
    }

    void successShowsNothing()
    {
        QFETCH(bool, button);
        Window window(app.Path("missing.bin"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (button)
            QTest::mouseClick(window.Button1, Qt::LeftButton);
        else
            window.Item1->trigger();
        QCOMPARE(window.finished, 1);
        QVERIFY(app.dialogs.shown.isEmpty());
    }

    // A box that fails itself is not reported again and does not escape either.
    void failingErrorBoxDoesNotEscape()
    {
        int boxes = 0;
        app.dialogs.onBox = [&boxes](const ShownBox&) {
            ++boxes;
            throw std::runtime_error("the box failed");
        };
        Window window(app.Path("missing.bin"));
        window.fault = Fault::IoErrorNotFound;
        window.Item1->trigger();
        QCOMPARE(boxes, 1);
        QCOMPARE(window.started, 1);
    }

    // The real box: stop icon, the program's name as caption, the text with the period, one "OK".
    void realErrorBox()
    {
        QtDialogServices real;
        SetDialogs(&real);
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString caption, shownText;
        QStringList buttons;
        ModalDriver driver;
        driver.Then([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                icon = box->icon();
                shownText = box->text();
                for (QAbstractButton* b : box->buttons())
                    buttons << b->text();
            }
            caption = modal->windowTitle();
            QTest::keyClick(modal, Qt::Key_Return);
        });
        driver.Start();
        Window window(app.Path("missing.bin"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.fault = Fault::RaisingOpenOfMissingFile;
        QTest::mouseClick(window.Button1, Qt::LeftButton);
        SetDialogs(&app.dialogs);
        QVERIFY(driver.Done());
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(caption, QString("tessevo"));
        QCOMPARE(shownText, QString("Fichier introuvable."));
        QCOMPARE(buttons, QStringList{"OK"});
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A handler that takes the signal's arguments gets them as sent, and its failure ends in the box.
    void handlerWithArguments()
    {
        KeySource source;
        KeyReceiver receiver;
        connect(&source, &KeySource::KeyUp, &receiver, Guarded(&receiver, &KeyReceiver::HexEditor1KeyUp));
        emit source.KeyUp(Qt::Key_Home, Qt::ShiftModifier);
        receiver.fail = true;
        emit source.KeyUp(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(receiver.calls, (QList<std::pair<int, int>>{{Qt::Key_Home, int(Qt::ShiftModifier)},
                                                             {Qt::Key_End, int(Qt::ControlModifier)}}));
        QCOMPARE(app.dialogs.Errors(), QStringList{"Erreur E/S 112."});
    }

    // One of the program's own menu items: a number that does not read ends the command in the box.
    void programCommandWithABadNumber()
    {
        app.dialogs.AnswerFile(app.WriteFile("src.bin", PatternBytes(100)));
        app.dialogs.AnswerPrompt("$1G");
        Form1->Extract1->trigger();
        QCOMPARE(app.dialogs.Errors(), QStringList{"'$1G' n'est pas une valeur entière correcte."});
        QVERIFY(app.dialogs.OfKind(ShownBox::Kind::Error).first().icon == "stop");
        QVERIFY(app.dialogs.unexpected.isEmpty());
    }

    // Without dialog services nothing could report anything: the program ends at once with a message,
    // in a release build as well. Watched from outside, in a child process.
    void missingDialogServicesEndTheProgram()
    {
        int output[2];
        QCOMPARE(::pipe(output), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The test library's own crash report stays out of it: the child just ends.
            std::signal(SIGABRT, SIG_DFL);
            ::dup2(output[1], STDOUT_FILENO);   // where the test library logs the message
            ::dup2(output[1], STDERR_FILENO);
            SetDialogs(nullptr);
            Dialogs().ShowMessage(QStringLiteral("never shown"));
            ::_exit(0);
        }
        ::close(output[1]);
        QByteArray said;
        char chunk[512];
        for (ssize_t got; (got = ::read(output[0], chunk, sizeof chunk)) > 0;)
            said.append(chunk, got);
        ::close(output[0]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGABRT);
        QVERIFY2(said.contains("no dialog services installed"), said.constData());
    }
};

QTEST_MAIN(tst_CommandBoundary)
#include "tst_commandboundary.moc"
