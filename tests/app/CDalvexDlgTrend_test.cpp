// The trend window as the main window drives it: the "波形显示" button, replies that pass or
// fail their check, and the module type list.
#include "HexBytes.h"
#include "TempDir.h"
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
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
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

namespace {

// The main window with the monitor's kept channel map in a private configuration folder.
class WaveformWithMap : public WaveformFromMain {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        std::filesystem::create_directories(config.Path() + "/dalvex");
        config.File("dalvex/channels.csv", "address,channel,tag,signal,low,high,unit\n"
                                           "1,AI0,PT-101,4-20mA,0,16,bar\n"
                                           "1,AI2,FT-3,4-20mA,0,100,m³/h\n"
                                           "1,AI3,LT-4,0-10V,0,100,%\n" // a V signal: not on a KTQ-8I
                                           "2,AI1,TT-9,4-20mA,0,100,°C\n");
        WaveformFromMain::SetUp();
    }
    void TearDown() override
    {
        WaveformFromMain::TearDown();
        if (saved)
            ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    TempDir config{"dalvex-trend-map"};
    std::optional<std::string> saved;
};

} // namespace

TEST_F(WaveformWithMap, TheTrendDrawsTheModulesMappedChannelsAndTheBoxesStayRawWithTheTag)
{
    Deliver(Bytes(kGoodReply)); // module 1: 4, 20, 12.345, 4.024, 9.999 mA
    const CSampleHistory& h = wave->History();
    ASSERT_EQ(h.Size(), 1u);
    EXPECT_EQ(h.ValueAt(0, 0), 0);
    EXPECT_EQ(h.ValueAt(0, 2), 52.156);
    EXPECT_EQ(h.ValueAt(0, 3), 4.024) << "a signal this type cannot take stays raw";
    EXPECT_EQ(h.ValueAt(0, 1), 20) << "module 2's map is not module 1's";
    EXPECT_EQ(wave->ChannelBox(2)->text(), QStringLiteral("FT-3: 52.156 m³/h"));
    EXPECT_EQ(wave->ChannelBox(3)->text(), QStringLiteral("AI3: 4.024 mA"));

    // The main window's boxes keep the module's own values; the tag is their tooltip.
    auto* box0 = dlg->findChild<QWidget*>(QString::number(kChannelBoxIds[0]));
    ASSERT_NE(box0, nullptr);
    EXPECT_EQ(box0->toolTip(), QStringLiteral("PT-101"));
}
