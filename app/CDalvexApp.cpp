#include "app/CDalvexApp.h"

#include "app/CDalvexDlg.h"
#include "app/EndOnSignal.h"
#include "dialog/DialogResources.h"
#include "lang/LanguageSwitch.h"
#include "modbus/modbusRTU.h"
#include "module/KtqModule.h"
#include "res/DialogTemplates.h"
#include "res/ResourceArt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QtGlobal>

#include <cstdio>
#include <memory>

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

// The dialog layer learns the program's templates and texts here, before main(), so
// that every dialog of the program (and of its tests) is built from them.
CDalvexApp::CDalvexApp()
{
    DialogResources::SetTemplates(ProgramTemplates());
    DialogResources::SetCaption(QString::fromUtf8(kAppName));
    DialogResources::SetTranslator(&TemplateText);
    DialogResources::SetSystemMenuTexts(QString::fromUtf8(QT_TRANSLATE_NOOP("DialogTemplates", "最小化(&N)")),
                                        QString::fromUtf8(QT_TRANSLATE_NOOP("DialogTemplates", "关闭(&C)")));
    DialogResources::SetNumberFormat(
        [](double value) { return QString::fromStdString(KtqModule::FormatDisplayed(value)); });
    DialogResources::SetBitmaps([](int id) { return id == IDB_LOGO ? ResourceArt::Logo() : QPixmap(); });
}
CDalvexApp::~CDalvexApp() = default;

QIcon CDalvexApp::LoadIcon(int id)
{
    return id == IDR_MAINFRAME ? ResourceArt::AppIcon() : QIcon();
}

int CDalvexApp::Run(int argc, char** argv)
{
    QApplication app(argc, argv); // takes the toolkit's own options out of argv
    const char* usage = "Usage: dalvex [PORT]\n"
                        "Opens the Dalvex window. PORT (ttyUSB0, /dev/serial/by-id/..., a simulator's\n"
                        "port) is shown in the port box instead of the first port found.\n";
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg.startsWith(QLatin1Char('-')) || !m_strPortArg.isEmpty()) {
            std::fprintf(stderr, "dalvex: unexpected argument '%s'\n%s", argv[i], usage);
            return 2;
        }
        m_strPortArg = arg;
    }
    QApplication::setApplicationName(QString::fromUtf8(kAppName));
    QApplication::setApplicationDisplayName(QString::fromUtf8(kAppName));
    QApplication::setWindowIcon(LoadIcon(IDR_MAINFRAME));
    QGuiApplication::setDesktopFileName(QStringLiteral("dalvex")); // ties the window to its menu entry
    EndOnSignal endOnSignal;
    LanguageSwitch::Start();
    return InitInstance() ? 0 : 1;
}

BOOL CDalvexApp::InitInstance()
{
    // No common controls to initialise, no registry, no restart manager here: the
    // toolkit needs none of them and the program keeps no settings.
    CDalvexDlg dlg;
    m_pMainWnd = &dlg;
    dlg.PresetPort(m_strPortArg);

    std::unique_ptr<ExitWhenShown> exitWhenShown;
    if (qEnvironmentVariableIntValue("DALVEX_EXIT_AFTER_SHOWN") == 1) {
        exitWhenShown = std::make_unique<ExitWhenShown>(&dlg);
        dlg.installEventFilter(exitWhenShown.get());
    }

    const int nResponse = dlg.DoModal();
    if (nResponse == -1)
        qWarning("警告: 对话框创建失败，应用程序将意外终止。");
    if (exitWhenShown)
        dlg.removeEventFilter(exitWhenShown.get());
    m_pMainWnd = nullptr;
    return nResponse == -1 ? FALSE : TRUE;
}
