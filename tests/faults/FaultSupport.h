#pragma once
// Helpers of the fault tests: the real main window with a delivery counter, and
// the shared pieces (a pseudo-terminal that plays the module, the simulator as a
// process, waiting while the window takes its events, the process's costs).

#include "DeadlineSlack.h"
#include "HexBytes.h"
#include "ProcessStats.h"
#include "Pty.h"
#include "QtWait.h"
#include "SimProcess.h"
#include "WindowFixture.h"

#include <cstdlib>
#include <string>
#include <vector>

// Requests that ended, with a reply of any kind or with none: what a test of what
// a reply does waits for. (Bytes a test hands the window itself count as a reply.)
inline std::uint64_t EndedRequests(const LineStatistics& s)
{
    return s.good + s.noReply + s.crcErrors + s.wrongAddress + s.exceptions + s.otherBad;
}
inline bool AllRequestsEnded(const LineStatistics& s)
{
    return EndedRequests(s) == s.requests;
}

// The real main window; counts the deliveries of received bytes, which are the
// only exchanges towards the controls that change the receive area.
class CountingDlg : public CDalvexDlg {
public:
    int deliveries = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDalvexDlg::DoDataExchange(pDX);
        if (!pDX->m_bSaveAndValidate && m_strReceiveArea != m_lastReceive) {
            ++deliveries;
            m_lastReceive = m_strReceiveArea;
        }
    }

private:
    QString m_lastReceive;
};

// Closes the port through the window before it goes, so a test that ends with a
// dead device still sees the close command work.
class FaultFixture : public WindowFixture<CountingDlg> {
protected:
    void TearDown() override
    {
        if (g_bComOpen)
            Click(IDC_OPEN_PORT);
        WindowFixture<CountingDlg>::TearDown();
    }
};
