#pragma once
// The application: creates the toolkit's application object, runs the main dialog
// modally and ends when it closes.

#include "dialog/AfxTypes.h"

#include <QIcon>
#include <QString>

class QWidget;

class CDalvexApp {
public:
    CDalvexApp();
    virtual ~CDalvexApp();

    // The process's main routine: builds the toolkit, runs InitInstance, returns the
    // exit code: 0 once the window has closed, 1 when it could not be built, 2 for
    // arguments it does not take.
    int Run(int argc, char** argv);
    // Runs the main window until it closes; FALSE when it could not be built.
    virtual BOOL InitInstance();

    static QIcon LoadIcon(int id);

    QWidget* m_pMainWnd = nullptr;
    QString m_strPortArg; // the port named on the command line, if any
};

extern CDalvexApp theApp;
extern bool g_bComOpen;
