/*
 * Common helpers for code that opens a module's port. Line settings and reply expectations are
 * passed on to LineSetup and the test for a network endpoint to Endpoint; the rest builds
 * translated texts for parity names, failed opens and closed connections. No state is kept, so the
 * calls need no order.
 */
#include "ModuleLine.h"

#include "Endpoint.h"
#include "KtqModule.h"
#include "LineSetup.h"
#include "ModuleSearch.h"
#include "Translated.h"

std::optional<DCB> ModuleLine::Settings(int baudIndex, int parityIndex)
{
    return LineSetup::Settings(baudIndex, parityIndex);
}

QString ModuleLine::ParityName(int parityIndex)
{
    static const char* const names[ModuleSearch::kParityCount] = {QT_TR_NOOP("Node"), QT_TR_NOOP("Even"),
                                                                   QT_TR_NOOP("Odd")};
    // An index outside the table gives an empty string; 1 gives "Even".
    if (parityIndex < 0 || parityIndex >= ModuleSearch::kParityCount)
        return {};
    // Translated at each call, so the name follows the language in use then.
    return tr(names[parityIndex]);
}

ReplyFramer::Expectation ModuleLine::ReadReply(std::uint8_t address, std::uint32_t baud)
{
    return LineSetup::ReadReply(address, baud);
}

QString ModuleLine::OpenFailure(const CThreadCom& worker, const QString& port)
{
    // A bad endpoint or a connection that could not be made: its text names both.
    if (worker.GetOpenFailure() == ::OpenFailure::BadEndpoint || worker.GetOpenFailure() == ::OpenFailure::Network)
        return Translated::Of(worker.GetOpenFailurePhrase());
    if (worker.GetOpenFailure() == ::OpenFailure::PermissionDenied)
        return tr("没有权限打开串口%1：请把当前用户加入串口所属的组(通常是 dialout)后重新登录").arg(port);
    if (worker.GetOpenFailure() == ::OpenFailure::Held)
        return tr("串口%1正被其他程序使用: 请关闭使用它的程序后再打开").arg(port);
    // Any other failure shows the worker's open-failure text, or its last error when that is
    // empty; a reason, if there is one, follows in brackets untranslated.
    QString text = Translated::Text(CThreadCom::kTextContext, worker.GetOpenFailureText());
    if (text.isEmpty())
        text = Translated::Text(CThreadCom::kTextContext, worker.GetError());
    const QString reason = QString::fromStdString(worker.GetOpenFailureReason());
    if (!reason.isEmpty())
        text += QStringLiteral(" (%1)").arg(reason);
    return text;
}

bool ModuleLine::IsNetwork(const std::string& port)
{
    return Endpoint::LooksNetwork(port);
}

QString ModuleLine::ConnectionClosed(const QString& port)
{
    return tr("与%1的连接已被关闭 (网关重启或网络中断?)").arg(port);
}
