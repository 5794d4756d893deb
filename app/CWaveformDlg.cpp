/*
 * Builds a top-level window that stays separate even when it has a parent, titles it, and brings
 * it forward on request.
 */
#include "CWaveformDlg.h"

struct CWaveformDlg::Impl {};

CWaveformDlg::CWaveformDlg(QWidget* parent) : QWidget(parent, Qt::Window), d(std::make_unique<Impl>())
{
    setWindowTitle(QStringLiteral("波形显示"));
}
CWaveformDlg::~CWaveformDlg() = default;
void CWaveformDlg::AddSample(const std::array<double, 8>&) {}
void CWaveformDlg::AddGap() {}
void CWaveformDlg::SetModuleType(int) {}
void CWaveformDlg::ShowAndRaise()
{
    show();
    raise();
    activateWindow();
}
