// The trend window as the main window drives it: the "波形显示" button, replies that pass or
// fail their check, and the module type list.
#include "CDalvexDlg.h"
#include "CSampleHistory.h"
#include "CTrendPlot.h"
#include "CWaveformDlg.h"
#include "DialogTemplates.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Module 1 answering AI0..AI7 = 4, 20, 12.345, 4.024, 9.999, 0, 0, 0.
const std::vector<std::uint8_t> kGoodReply = [] {
    std::vector<std::uint8_t> r = {0x01, 0x04, 0x20, 0x40, 0x80, 0x00, 0x00, 0x41, 0xA0, 0x00, 0x00,
                                   0x41, 0x45, 0x85, 0x1F, 0x40, 0x80, 0xC4, 0x9C, 0x41, 0x1F, 0xFB,
                                   0xE7};
    r.insert(r.end(), 12, 0x00);
    // RepliesBecomeSamplesAndFailuresGaps inverts the last byte pushed here, so the check value
    // must stay at the very end of the reply.
    r.push_back(0x8E);
    r.push_back(0x31);
    return r;
}();

// Builds a fresh main window for each test, so every history starts empty. The tests act only on
// the main window's controls and its receive handler, then look at the trend window through wave,
// a borrowed pointer that must not be used once dlg is gone.
class WaveformFromMain : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg = std::make_unique<CDalvexDlg>();
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests can use wave
        // without checking it for null.
        ASSERT_TRUE(dlg->Create());
        dlg->show();
        wave = dlg->Waveform();
        ASSERT_NE(wave, nullptr);
    }
    // Calls the receive handler directly, with the buffer address in WPARAM and the byte count in
    // LPARAM. The buffer is this call's own copy and dies on return, so kGoodReply stays untouched
    // between deliveries.
    void Deliver(std::vector<std::uint8_t> bytes)
    {
        dlg->OnSerialReceived(reinterpret_cast<WPARAM>(bytes.data()), static_cast<LPARAM>(bytes.size()));
    }
    std::unique_ptr<CDalvexDlg> dlg;
    CWaveformDlg* wave = nullptr;
};

TEST_F(WaveformFromMain, ButtonOpensAndRaisesTheOneTrendWindow)
{
    // The lookup relies on the control's object name being its resource ID in decimal.
    auto* button = dlg->findChild<QPushButton*>(QString::number(IDC_WAVEFORM));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("波形显示"));
    EXPECT_FALSE(wave->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(wave->isVisible());
    EXPECT_EQ(wave->windowTitle(), QStringLiteral("波形显示"));
    EXPECT_FALSE(wave->isModal());
    QTest::mouseClick(button, Qt::LeftButton); // already open: the same window, still open
    EXPECT_EQ(dlg->Waveform(), wave);
    EXPECT_TRUE(wave->isVisible());

    wave->close();
    EXPECT_FALSE(wave->isVisible());
    EXPECT_TRUE(dlg->isVisible()); // closing the trend leaves the main window alone
    Deliver(kGoodReply);           // and the history keeps filling meanwhile
    EXPECT_EQ(wave->History().Size(), 1u);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(wave->isVisible());
}

TEST_F(WaveformFromMain, RepliesBecomeSamplesAndFailuresGaps)
{
    Deliver(kGoodReply);
    std::vector<std::uint8_t> bad(kGoodReply.begin(), kGoodReply.end() - 1);
    // Inverting the byte guarantees a mismatch (0x31 becomes 0xCE) while the length stays right,
    // so only the check can reject this reply.
    bad.push_back(static_cast<std::uint8_t>(kGoodReply.back() ^ 0xFF)); // CRC error
    Deliver(bad);
    Deliver(kGoodReply);

    const CSampleHistory& h = wave->History();
    ASSERT_EQ(h.Size(), 3u);
    // The comparison is exact: a float 12.345 merely widened to double would not equal the 12.345
    // here.
    const double expected[] = {4, 20, 12.345, 4.024, 9.999, 0, 0, 0};
    for (std::size_t i : {0u, 2u}) {
        EXPECT_FALSE(h.IsGapAt(i));
        for (int ch = 0; ch < 8; ++ch)
            EXPECT_EQ(h.ValueAt(i, ch), expected[ch]) << "sample " << i << " AI" << ch;
    }
    EXPECT_TRUE(h.IsGapAt(1)); // the main window shows zeros; the trend shows a break
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_TRUE(std::isnan(h.ValueAt(1, ch)));
    EXPECT_EQ(wave->ChannelBox(2)->text(), QStringLiteral("AI2: 12.345 mA"));
}

TEST_F(WaveformFromMain, TypeListSetsTheTrendUnits)
{
    auto* type = dlg->findChild<QComboBox*>(QString::number(IDC_TYPE));
    ASSERT_NE(type, nullptr);
    // A user's pick: the selection changes, then the list reports it.
    type->setCurrentIndex(2);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test has to
    // raise it itself.
    emit type->activated(2);
    EXPECT_EQ(wave->Plot()->AxisCount(), 2);
    EXPECT_EQ(wave->Plot()->AxisUnit(0), QStringLiteral("V"));
    EXPECT_EQ(wave->Plot()->AxisUnit(1), QStringLiteral("mA"));
    // Going from two units back to one also shows that the second axis is removed again.
    type->setCurrentIndex(1);
    emit type->activated(1);
    EXPECT_EQ(wave->Plot()->AxisCount(), 1);
    EXPECT_EQ(wave->Plot()->AxisUnit(0), QStringLiteral("V"));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt picks its platform plugin while this object is constructed, so the variable has to be set
    // earlier; the 0 passed to setenv lets a value from the environment win.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
