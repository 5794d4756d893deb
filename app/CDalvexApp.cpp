#include "CDalvexApp.h"

#include "CDalvexDlg.h"
#include "DialogTemplates.h"
#include "ResourceArt.h"
#include "modbusRTU.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

// Constructed in this order before the main routine, destroyed after it in reverse.
CDalvexApp theApp;
modbusRTU theModbus;
bool g_bComOpen = false;

namespace {

// DALVEX_EXIT_AFTER_SHOWN=1: print "shown <ms>" once the window is up and quit; the
// start-up benchmark measures with it.
class ExitWhenShown : public QObject {
public:
    explicit ExitWhenShown(CDialogEx* dlg) : m_dlg(dlg) { m_clock.start(); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_dlg && event->type() == QEvent::Show && !m_done) {
            m_done = true;
            QTimer::singleShot(0, m_dlg, [this] {
                std::printf("shown %lld\n", static_cast<long long>(m_clock.elapsed()));
                std::fflush(stdout);
                m_dlg->EndDialog(IDCANCEL);
            });
        }
        return false;
    }

private:
    CDialogEx* m_dlg;
    QElapsedTimer m_clock;
    bool m_done = false;
};

} // namespace

CDalvexApp::CDalvexApp() = default;
CDalvexApp::~CDalvexApp() = default;

QIcon CDalvexApp::LoadIcon(int id)
{
    return id == IDR_MAINFRAME ? ResourceArt::AppIcon() : QIcon();
}

int CDalvexApp::Run(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kAppName));
    QApplication::setApplicationDisplayName(QString::fromUtf8(kAppName));
    QApplication::setWindowIcon(LoadIcon(IDR_MAINFRAME));
    InitInstance();
    return 0;
}

BOOL CDalvexApp::InitInstance()
{
    // No common controls to initialise, no registry, no restart manager here: the
    // toolkit needs none of them and the program keeps no settings.
    CDalvexDlg dlg;
    m_pMainWnd = &dlg;

    std::unique_ptr<ExitWhenShown> exitWhenShown;
    if (qEnvironmentVariableIntValue("DALVEX_EXIT_AFTER_SHOWN") == 1) {
        exitWhenShown = std::make_unique<ExitWhenShown>(&dlg);
        dlg.installEventFilter(exitWhenShown.get());
    }

    const int nResponse = dlg.DoModal();
    if (nResponse == -1) {
        qWarning("警告: 对话框创建失败，应用程序将意外终止。");
        qWarning("警告: 如果您在对话框上使用 MFC 控件，则无法 #define _AFX_NO_MFC_CONTROLS_IN_DIALOGS。");
    }
    if (exitWhenShown)
        dlg.removeEventFilter(exitWhenShown.get());
    m_pMainWnd = nullptr;
    return FALSE;
}
