#include "common/LinkConnect.h"

#include "serial/Endpoint.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTimer>

namespace {
// A connect on the local network is over by then: no box flashes up.
constexpr auto kQuietWait = std::chrono::milliseconds(150);
// The attempt ends itself at its limit; the box gives it this much more before it stops it.
constexpr auto kGrace = std::chrono::milliseconds(500);
} // namespace

std::optional<LinkOpening::Result> LinkConnect::Connect(const Endpoint& endpoint, QWidget* parent)
{
    if (!endpoint.IsNetwork())
        return std::nullopt;
    const auto opening = LinkOpening::Start(endpoint);
    if (!opening->Wait(kQuietWait)) {
        QProgressDialog box(tr("正在连接%1...").arg(QString::fromStdString(endpoint.Text())), tr("取消"), 0, 0,
                            parent);
        box.setObjectName(QStringLiteral("connectProgress"));
        box.setWindowTitle(tr("连接网关"));
        box.setWindowModality(Qt::ApplicationModal);
        box.setMinimumDuration(0);
        box.setAutoReset(false);
        box.setAutoClose(false);
        QElapsedTimer elapsed;
        elapsed.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &box, [&] {
            if (opening->Done() || elapsed.elapsed() > (LinkOpening::kLimit + kGrace).count())
                box.accept();
        });
        QObject::connect(&box, &QProgressDialog::canceled, &box, [&] { opening->Cancel(); });
        poll.start(20);
        box.exec();
        if (box.wasCanceled())
            opening->Cancel();
    }
    return opening->Take();
}

LineConnector LinkConnect::For(QWidget* parent)
{
    return [parent](const Endpoint& endpoint) {
        std::optional<LinkOpening::Result> connected = Connect(endpoint, parent);
        return connected ? std::move(*connected) : LinkOpening::Connect(endpoint);
    };
}
