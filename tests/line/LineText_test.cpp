// What both programs say of a line that went away, would not take a frame or would not
// open: a network endpoint is never called a serial port, each text names the endpoint
// and what stopped, and the system's reason comes once.

#include "line/LineText.h"

#include "FactoryLine.h"
#include "line/LineSetup.h"
#include "LoopbackPort.h"
#include "serial/CThreadCom.h"
#include "serial/LinkOpening.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

TEST(LineText, EachEndpointIsCalledWhatItIs)
{
    std::unique_ptr<CThreadCom> unopened(CThreadCom::BeginThread());
    ASSERT_TRUE(unopened);
    ASSERT_FALSE(unopened->SendData(reinterpret_cast<const std::uint8_t*>("x"), 1)); // its error: not open
    const struct {
        LineText::Activity activity;
        const char* stopped; // what the text says ended, if anything
    } activities[] = {{LineText::Activity::Port, ""}, {LineText::Activity::Poll, "轮询已停止"},
                      {LineText::Activity::Search, "搜索已停止"}};
    for (const std::string port : {"ttyUSB0", "/dev/serial/by-id/usb-x", "tcp://10.0.0.5:4001", "modbus-tcp://gw:502"}) {
        const bool network = port.find("://") != std::string::npos;
        for (const auto& a : activities) {
            for (const Phrase& said : {LineText::Gone(At(port), a.activity), LineText::WriteFailed(*unopened, At(port), a.activity)}) {
                const std::string text = said.Text();
                SCOPED_TRACE(text);
                EXPECT_EQ(Count(text, port), 1u);
                EXPECT_EQ(text.find("串口" + port) != std::string::npos, !network);
                EXPECT_NE(text.find(a.stopped), std::string::npos);
                EXPECT_EQ(said.Context(), std::string(LineText::kContext));
            }
        }
    }
}

TEST(LineText, AnOpenFailureNamesItsRemedyAndItsReasonOnce)
{
    const LineSettings line = *LineSetup::Settings(3, 1);

    const auto absent = LinkOpening::Open(At("/nonexistent/ttyUSB9"), line);
    ASSERT_FALSE(absent.link);
    const std::string missing = LineText::OpenFailed(absent, At("/nonexistent/ttyUSB9")).Text();
    EXPECT_EQ(missing, "Open /nonexistent/ttyUSB9 Error (" + absent.reason + "),请重新配置串口!");
    EXPECT_FALSE(absent.reason.empty());

    // A gateway's failure says why in its own words, and where: never "check the port settings".
    const std::string refused = "tcp://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    const auto unconnected = LinkOpening::Open(At(refused), line);
    ASSERT_FALSE(unconnected.link);
    const std::string text = LineText::OpenFailed(unconnected, At(refused)).Text();
    EXPECT_EQ(Count(text, refused), 1u) << text;
    EXPECT_EQ(text.find("串口"), std::string::npos) << text;
    const std::string reason = unconnected.reason;
    EXPECT_LE(reason.empty() ? 0u : Count(text, reason), 1u) << text;
}

} // namespace
