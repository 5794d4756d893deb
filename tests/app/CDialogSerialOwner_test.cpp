// The link between a worker's thread and the dialog: synchronous deliveries run on
// the dialog's thread, posted bytes are freed whatever happens, and a detached link
// never keeps a worker waiting.

#include "QtWait.h"

#include "CDialogEx.h"
#include "CDialogSerialOwner.h"
#include "DialogTemplates.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

class RecordingDialog : public CDialogEx {
public:
    RecordingDialog() : CDialogEx(IDD_ABOUTBOX) {}
    LRESULT OnReceived(WPARAM wParam, LPARAM lParam)
    {
        receivedOn = QThread::currentThread();
        firstByte = reinterpret_cast<const std::uint8_t*>(wParam)[0];
        return lParam * 2;
    }
    LRESULT OnSent(WPARAM wParam, LPARAM lParam)
    {
        std::unique_ptr<std::uint8_t[]> bytes(reinterpret_cast<std::uint8_t*>(wParam));
        sent.assign(bytes.get(), bytes.get() + lParam);
        return 0;
    }
    QThread* receivedOn = nullptr;
    std::uint8_t firstByte = 0;
    std::vector<std::uint8_t> sent;

protected:
    const AFX_MSGMAP_ENTRY* GetMessageMap() const override
    {
        static const AFX_MSGMAP_ENTRY map[] = {
            ON_MESSAGE(WM_SERIAL_RECEIVED, &RecordingDialog::OnReceived),
            ON_MESSAGE(WM_SERIAL_SENT, &RecordingDialog::OnSent),
            END_MESSAGE_MAP(),
        };
        return map;
    }
};

std::uint8_t* Copy(std::initializer_list<std::uint8_t> bytes)
{
    auto* copy = new std::uint8_t[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), copy);
    return copy;
}

TEST(DialogSerialOwner, SendMessageRunsOnTheDialogThreadAndWaits)
{
    RecordingDialog dlg;
    CDialogSerialOwner owner(&dlg);
    std::uint8_t buffer[4] = {0x5A, 1, 2, 3};
    auto result = std::async(std::launch::async, [&] {
        return owner.SendMessage(WM_SERIAL_RECEIVED, reinterpret_cast<WPARAM>(buffer), 4);
    });
    ASSERT_TRUE(WaitUntil([&] {
        return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(result.get(), 8);
    EXPECT_EQ(dlg.receivedOn, dlg.thread());
    EXPECT_EQ(dlg.firstByte, 0x5A);

    // On the dialog's own thread the call is direct.
    EXPECT_EQ(owner.SendMessage(WM_SERIAL_RECEIVED, reinterpret_cast<WPARAM>(buffer), 1), 2);
}

TEST(DialogSerialOwner, DetachReleasesAWaitingWorkerAndLaterCalls)
{
    RecordingDialog dlg;
    CDialogSerialOwner owner(&dlg);
    std::uint8_t buffer[1] = {7};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        // The dialog's thread takes no events meanwhile: only Detach can end this.
        EXPECT_EQ(owner.SendMessage(WM_SERIAL_RECEIVED, reinterpret_cast<WPARAM>(buffer), 1), 0);
        returned = true;
    });
    QThread::msleep(50);
    EXPECT_FALSE(returned);
    owner.Detach();
    worker.join();
    EXPECT_TRUE(returned);

    // The abandoned call does not run later, and new calls return at once.
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.receivedOn, nullptr);
    std::thread late([&] {
        EXPECT_EQ(owner.SendMessage(WM_SERIAL_RECEIVED, reinterpret_cast<WPARAM>(buffer), 1), 0);
    });
    late.join();

    std::uint8_t* bytes = Copy({1, 2});
    EXPECT_FALSE(owner.PostMessage(WM_SERIAL_SENT, reinterpret_cast<WPARAM>(bytes), 2));
    delete[] bytes; // declined: still the caller's
}

TEST(DialogSerialOwner, PostedBytesReachTheHandlerOrDieWithTheDialog)
{
    {
        RecordingDialog dlg;
        CDialogSerialOwner owner(&dlg);
        EXPECT_TRUE(owner.PostMessage(WM_SERIAL_SENT, reinterpret_cast<WPARAM>(Copy({1, 4, 0, 0})), 4));
        EXPECT_TRUE(dlg.sent.empty()); // queued, not run
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg.sent, std::vector<std::uint8_t>({1, 4, 0, 0}));
    }
    {
        // Never handled: the leak checker of the sanitizer build watches this one.
        RecordingDialog dlg;
        CDialogSerialOwner owner(&dlg);
        EXPECT_TRUE(owner.PostMessage(WM_SERIAL_SENT, reinterpret_cast<WPARAM>(Copy({9})), 1));
    }
    QCoreApplication::processEvents();
}

} // namespace
