// The trend window as the main window drives it: the "波形显示" button, replies that pass or
// fail their check, and the module type list.
#include "HexBytes.h"
#include "WindowFixture.h"

#include "res/DialogTemplates.h"
#include "trend/CSampleHistory.h"
#include "trend/CTrendPlot.h"
#include "trend/CWaveformDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class WaveformFromMain : public WindowFixture<> {
protected:
    void SetUp() override
    {
        WindowFixture<>::SetUp();
        wave = dlg->Waveform();
        ASSERT_NE(wave, nullptr);
    }
    CWaveformDlg* wave = nullptr;
};

TEST_F(WaveformFromMain, ButtonOpensAndRaisesTheOneTrendWindow)
{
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
    Deliver(Bytes(kGoodReply));           // and the history keeps filling meanwhile
    EXPECT_EQ(wave->History().Size(), 1u);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(wave->isVisible());
}

TEST_F(WaveformFromMain, RepliesBecomeSamplesAndFailuresGaps)
{
    Deliver(Bytes(kGoodReply));
    std::vector<std::uint8_t> bad = Bytes(kGoodReply);
    bad.back() ^= 0xFF; // CRC error
    Deliver(bad);
    Deliver(Bytes(kGoodReply));

    const CSampleHistory& h = wave->History();
    ASSERT_EQ(h.Size(), 3u);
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
    emit type->activated(2);
    EXPECT_EQ(wave->Plot()->AxisCount(), 2);
    EXPECT_EQ(wave->Plot()->AxisUnit(0), QStringLiteral("V"));
    EXPECT_EQ(wave->Plot()->AxisUnit(1), QStringLiteral("mA"));
    type->setCurrentIndex(1);
    emit type->activated(1);
    EXPECT_EQ(wave->Plot()->AxisCount(), 1);
    EXPECT_EQ(wave->Plot()->AxisUnit(0), QStringLiteral("V"));
}

} // namespace
