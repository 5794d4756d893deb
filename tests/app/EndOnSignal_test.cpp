// SIGTERM, SIGINT and SIGHUP end the program as its close box does, also while a modal
// box runs an event loop of its own: the main window's modal run returns, and its port
// is let go.

#include "Pty.h"

#include "app/CDalvexApp.h"
#include "app/CDalvexDlg.h"
#include "app/EndOnSignal.h"
#include "res/DialogTemplates.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>

namespace {

enum class Box { None, About, Message };

struct SignalCase {
    const char* name;
    int signal;
    Box box;
};

class EndOnSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndOnSignalTest, EndsTheProgramAndLetsThePortGo)
{
    const SignalCase& c = GetParam();
    Pty pty;
    bool boxWasOpen = false, timedOut = false, portWasOpen = false;
    int result = 0;
    {
        CDalvexDlg dlg;
        dlg.PresetPort(QString::fromStdString(pty.path));
        theApp.m_pMainWnd = &dlg;
        EndOnSignal ending;

        // Nothing must need this: if the signal leaves a loop running, end everything
        // by hand so that the test fails instead of hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    d->done(QDialog::Rejected);
        });
        watchdog.start(5000);

        QTimer::singleShot(0, &dlg, [&] {
            QTest::mouseClick(dlg.findChild<QAbstractButton*>(QString::number(IDC_OPEN_PORT)),
                              Qt::LeftButton);
            portWasOpen = g_bComOpen;
            // Raised from inside the box's own loop, once it is up.
            QTimer::singleShot(100, [&] {
                boxWasOpen = QApplication::activeModalWidget() != &dlg;
                ::raise(c.signal);
            });
            if (c.box == Box::About)
                QTest::mouseClick(dlg.findChild<QAbstractButton*>(QString::number(IDC_ABOUT)),
                                  Qt::LeftButton);
            else if (c.box == Box::Message)
                dlg.MessageBox(QStringLiteral("a box"));
        });
        result = dlg.DoModal();
        theApp.m_pMainWnd = nullptr;
    }
    EXPECT_FALSE(timedOut) << "a loop kept running after the signal";
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(portWasOpen);
    EXPECT_EQ(boxWasOpen, c.box != Box::None);
    EXPECT_FALSE(g_bComOpen);
    const int fd = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the port is free again";
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndOnSignalTest,
    ::testing::Values(SignalCase{"TermAtTheWindow", SIGTERM, Box::None},
                      SignalCase{"TermInAbout", SIGTERM, Box::About},
                      SignalCase{"IntInAbout", SIGINT, Box::About},
                      SignalCase{"HupInAMessageBox", SIGHUP, Box::Message},
                      SignalCase{"TermInAMessageBox", SIGTERM, Box::Message}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
