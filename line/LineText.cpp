/*
 * Picks one text for a line's failure and returns it untranslated, as a pattern with its
 * arguments, so that the caller can translate it later. OpenFailed chooses by the kind of failure;
 * Gone and WriteFailed choose first by whether the endpoint is a network one, then by the activity
 * that stopped.
 */
#include "line/LineText.h"

#include "serial/CThreadCom.h"
#include "serial/Endpoint.h"

namespace {

const char* const kContext = LineText::kContext;

// The literal must be marked with QT_TRANSLATE_NOOP at the call, since the extraction tool cannot
// follow it through a parameter, and the context given there must equal kContext or the lookup
// finds no translation.
Phrase Worded(const char* pattern, std::vector<Phrase> args)
{
    return Phrase(kContext, pattern, std::move(args));
}

} // namespace

Phrase LineText::OpenFailed(const LinkOpening::Result& failed, const Endpoint& at)
{
    const std::string port = at.Text();
    switch (failed.failure) {
    // A connection that could not be made: its text names the endpoint, and why.
    case OpenFailure::Network: return failed.text;
    case OpenFailure::PermissionDenied:
        return Worded(QT_TRANSLATE_NOOP("LineText",
                                        "没有权限打开串口%1：请把当前用户加入串口所属的组(通常是 dialout)后重新登录"),
                      {port});
    case OpenFailure::Held:
        return Worded(QT_TRANSLATE_NOOP("LineText", "串口%1正被其他程序使用: 请关闭使用它的程序后再打开"), {port});
    default: break;
    }
    // The rest is the port or its settings.
    if (failed.reason.empty())
        return Worded(QT_TRANSLATE_NOOP("LineText", "%1,请重新配置串口!"), {failed.text});
    // "Open ttyUSB0 Error" becomes %1 and the reason goes in the brackets; the case above keeps
    // empty brackets out of the text.
    return Worded(QT_TRANSLATE_NOOP("LineText", "%1 (%2),请重新配置串口!"), {failed.text, failed.reason});
}

Phrase LineText::Gone(const Endpoint& at, Activity activity)
{
    const std::string port = at.Text();
    if (at.IsNetwork()) {
        switch (activity) {
        case Activity::Port:
            return Worded(QT_TRANSLATE_NOOP("LineText", "与%1的连接已被关闭 (网关重启或网络中断?), 轮询已停止, 恢复后重新打开"),
                          {port});
        case Activity::Poll:
            return Worded(QT_TRANSLATE_NOOP("LineText", "与%1的连接已被关闭 (网关重启或网络中断?), 轮询已停止"), {port});
        case Activity::Search:
            return Worded(QT_TRANSLATE_NOOP("LineText", "与%1的连接已被关闭 (网关重启或网络中断?), 搜索已停止"), {port});
        }
    }
    switch (activity) {
    case Activity::Port:
        return Worded(QT_TRANSLATE_NOOP("LineText", "串口%1已断开,请检查串口设备和连接线,恢复后重新打开串口"), {port});
    case Activity::Poll:
        return Worded(QT_TRANSLATE_NOOP("LineText", "串口%1已断开,轮询已停止: 请检查串口设备和连接线"), {port});
    // Search leaves the switch so that the last return serves it and every path gives a text.
    case Activity::Search: break;
    }
    return Worded(QT_TRANSLATE_NOOP("LineText", "串口%1已断开,搜索已停止: 请检查串口设备和连接线"), {port});
}

Phrase LineText::WriteFailed(const CThreadCom& worker, const Endpoint& at, Activity activity)
{
    const std::string port = at.Text();
    const Phrase why = worker.GetErrorPhrase();
    if (at.IsNetwork()) {
        switch (activity) {
        // In these patterns %1 is the write's error and %2 the endpoint, unlike Gone, where %1 is
        // the endpoint.
        case Activity::Port: return Worded(QT_TRANSLATE_NOOP("LineText", "%1 (%2)"), {why, port});
        case Activity::Poll:
            return Worded(QT_TRANSLATE_NOOP("LineText", "%1 (%2),轮询已停止: 请检查网关和网络"), {why, port});
        case Activity::Search: return Worded(QT_TRANSLATE_NOOP("LineText", "%1 (%2),搜索已停止"), {why, port});
        }
    }
    switch (activity) {
    case Activity::Port: return Worded(QT_TRANSLATE_NOOP("LineText", "%1 (串口%2)"), {why, port});
    case Activity::Poll:
        return Worded(QT_TRANSLATE_NOOP("LineText", "%1 (串口%2),轮询已停止: 请检查串口设备和连接线"), {why, port});
    case Activity::Search: break;
    }
    return Worded(QT_TRANSLATE_NOOP("LineText", "%1 (串口%2),搜索已停止"), {why, port});
}
