/*
 * Decides whether a configuration frame may go out, testing the link, then ASCII ports, then the
 * gateway's settings, and returns the first objection not yet accepted.
 */
#include "line/ConfigRefusal.h"

#include "line/LineCheck.h"

std::optional<ConfigRefusal> ConfigRefusal::Check(Endpoint::Kind link, const ConfigProbes::PortSetup& m1,
                                                  const ConfigProbes::PortSetup& m2, int baud, int parity,
                                                  Accepted accepted)
{
    // The gateway passes Modbus requests only, and this frame is none.
    if (link == Endpoint::Kind::ModbusTcp)
        return ConfigRefusal{Kind::ModbusTcp,
                             Phrase("CDalvexDlg", QT_TRANSLATE_NOOP("CDalvexDlg", "配置帧不是Modbus请求, 不能经Modbus TCP网关发送, 未发送: 请用 tcp:// (RTU over TCP) 或串口连接模块再配置"))};
    const bool m1Ascii = m1.mode == 0, m2Ascii = m2.mode == 0;
    // Accepting this does not end the checks: the gateway test below still runs, so a caller that
    // asks again with ascii accepted can get a second refusal.
    if ((m1Ascii || m2Ascii) && !accepted.ascii)
        return ConfigRefusal{Kind::Ascii, m1Ascii && m2Ascii
                                              ? Phrase("CDalvexDlg", QT_TRANSLATE_NOOP("CDalvexDlg", "M1和M2"))
                                              : Phrase(m1Ascii ? "M1" : "M2")};
    if (link == Endpoint::Kind::RtuOverTcp && !accepted.gateway && LineCheck::LeavesGateway(m1, m2, baud, parity))
        return ConfigRefusal{Kind::Gateway, LineCheck::GatewayWarning(m1, m2, baud, parity)};
    return std::nullopt;
}
