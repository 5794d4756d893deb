#pragma once
// The application: creates the toolkit's application object, runs the main dialog
// modally and ends when it closes.

#include "AfxTypes.h"

#include <QIcon>
#include <QString>

class QWidget;

class CDalvexApp {
public:
    CDalvexApp();
    virtual ~CDalvexApp();

    // The process's main routine: builds the toolkit, runs InitInstance, returns the
    // exit code.
    int Run(int argc, char** argv);
    virtual BOOL InitInstance();

    static QIcon LoadIcon(int id);

    QWidget* m_pMainWnd = nullptr;
    QString m_strPortArg; // the port named on the command line, if any
};

extern CDalvexApp theApp;
extern bool g_bComOpen;
