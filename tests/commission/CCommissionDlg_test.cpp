// "逐个编址" against ktq-sim played by hand through its control FIFO: ten modules fresh from
// the factory one after another with no click between them, the list on show, kept on
// disk, exported and printed as labels; a second module beside the last one; the list
// offered again when the window comes back; Esc ends a run and gives the port back.

#include "commission/CCommissionDlg.h"
#include "commission/LabelSheet.h"
#include "lang/LanguageSwitch.h"
#include "qtline/PortLoan.h"
#include "QtWait.h"
#include "serial/Endpoint.h"
#include "SimProcess.h"
#include "TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// The simulator with an empty line and a control FIFO, a configuration folder of the
// test's own (where the list is kept), and the window on the simulator's port.
class CommissionWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", (folder.Path() + "/config").c_str(), 1);
        sim = std::make_unique<SimProcess>(KTQ_SIM_PATH, std::vector<std::string>{"--no-publish", "--control", fifo});
        ASSERT_FALSE(sim->Path().empty()) << sim->Stderr();
        Open();
    }
    void Open()
    {
        dlg = std::make_unique<CCommissionDlg>();
        dlg->SetLoan(&loan);
        QObject::connect(&loan, &PortLoan::lend, [this] { ++starting; });
        QObject::connect(&loan, &PortLoan::takeBack, [this] { ++ended; });
        dlg->SetPort(*Endpoint::Parse(sim->Path()).endpoint);
        dlg->SetSetup({1, 4, 2}, {1, 4, 2}, 2); // RTU 19200 Odd on both, KTQ-4V4I
        dlg->show();
    }
    void Tell(const std::string& command) { std::ofstream(fifo) << command << "\n"; }
    template <class T>
    T* Item(const char* name) const
    {
        return dlg->findChild<T*>(QString::fromLatin1(name));
    }
    QString Cell(int row, int column) const
    {
        const QTableWidgetItem* item = Item<QTableWidget>("list")->item(row, column);
        return item ? item->text() : QString();
    }
    int Rows() const { return Item<QTableWidget>("list")->rowCount(); }
    // `rows` rows, the last one's verdict in (a row is "sent" before its frame goes).
    bool Listed(int rows) const { return Rows() == rows && !Cell(rows - 1, kVerdict).contains(QStringLiteral("已发送")); }
    static constexpr int kVerdict = 13;
    int FramesHeard() const
    {
        std::istringstream in(sim->Stderr());
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find("became address") != std::string::npos;
        return n;
    }
    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempDir folder{"dalvex-commission-window"};
    std::string fifo = folder.Path() + "/control";
    std::unique_ptr<SimProcess> sim;
    PortLoan loan; // outlives the window, as the main window's does
    std::unique_ptr<CCommissionDlg> dlg;
    int starting = 0, ended = 0;
};

} // namespace

TEST_F(CommissionWindow, TenFreshModulesAreAddressedVerifiedListedAndLabelled)
{
    Item<QSpinBox>("count")->setValue(10);
    QTest::mouseClick(Item<QPushButton>("start"), Qt::LeftButton);
    ASSERT_TRUE(dlg->Running());
    EXPECT_EQ(starting, 1);
    for (int k = 1; k <= 10; ++k) {
        Tell("plug values=" + std::to_string(k) + ",0,0,0,0,0,0,0");
        ASSERT_TRUE(WaitUntil([&] { return Listed(k); }, 60000)) << dlg->Status().toStdString() << sim->Stderr();
        EXPECT_EQ(Cell(k - 1, 0), QString::number(k));
        // The count leads the status as soon as the row is there, never a row behind (the
        // last row ends the run, which says so instead).
        if (k < 10) {
            EXPECT_TRUE(dlg->Status().startsWith(QStringLiteral("已验证 %1/10").arg(k))) << dlg->Status().toStdString();
        }
        Tell("unplug " + std::to_string(k));
    }
    ASSERT_TRUE(WaitUntil([&] { return !dlg->Running(); }, 10000));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(Cell(9, 1), QStringLiteral("KTQ-4V4I"));
    EXPECT_EQ(Cell(9, 2), QStringLiteral("RTU 19200 Odd"));
    EXPECT_EQ(Cell(9, 4), QStringLiteral("10"));
    EXPECT_EQ(dlg->List().Verified(), 10u);
    EXPECT_TRUE(dlg->Status().contains(QStringLiteral("10"))) << dlg->Status().toStdString();

    // Kept as it grew, and exported in the same form.
    const std::string kept = ReadText(CCommissionDlg::KeptPath());
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 11);
    const QString exported = QString::fromStdString(folder.Path() + "/export.csv");
    QString error;
    ASSERT_TRUE(dlg->ExportList(exported, &error)) << error.toStdString();
    EXPECT_EQ(ReadText(exported.toStdString()), kept);

    // One label per verified module: 24 to a sheet, so one page; it opens.
    const QString pdf = QString::fromStdString(folder.Path() + "/labels.pdf");
    EXPECT_EQ(dlg->PrintLabels(pdf, &error), 10) << error.toStdString();
    const std::string bytes = ReadText(pdf.toStdString());
    EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "pdfinfo is not installed: the sheet is not opened";
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("A4"))) << text.toStdString();
    QProcess words;
    words.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(words.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(words.readAllStandardOutput()).count(QStringLiteral("M1 RTU 19200 Odd")), 10);
}

TEST_F(CommissionWindow, ASecondModuleBesideTheLastStopsTheRunAndGivesThePortBack)
{
    QTest::mouseClick(Item<QPushButton>("start"), Qt::LeftButton);
    Tell("plug");
    ASSERT_TRUE(WaitUntil([&] { return Listed(1); }, 60000)) << dlg->Status().toStdString();
    Tell("plug");
    ASSERT_TRUE(WaitUntil([&] { return !dlg->Running(); }, 60000)) << dlg->Status().toStdString();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(dlg->Status().contains(QStringLiteral("未发送配置"))) << dlg->Status().toStdString();
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(Item<QPushButton>("start")->isEnabled());
}

TEST_F(CommissionWindow, TheKeptListIsOfferedAgainAndEscEndsARun)
{
    QTest::mouseClick(Item<QPushButton>("start"), Qt::LeftButton);
    Tell("plug");
    ASSERT_TRUE(WaitUntil([&] { return Listed(1); }, 60000)) << dlg->Status().toStdString();
    // Esc: the run ends with the window, and the port goes back.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->Running());
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(dlg->isVisible());
    Tell("unplug 1");

    Open(); // a new window, as after a restart
    ASSERT_EQ(Rows(), 1);
    EXPECT_TRUE(Item<QCheckBox>("continueList")->isVisible());
    EXPECT_EQ(Item<QSpinBox>("firstAddress")->value(), 2);
    QTest::mouseClick(Item<QPushButton>("start"), Qt::LeftButton);
    Tell("plug");
    ASSERT_TRUE(WaitUntil([&] { return Listed(2); }, 60000)) << dlg->Status().toStdString();
    EXPECT_EQ(Cell(1, 0), QStringLiteral("2"));
    dlg->Stop();
    const std::string kept = ReadText(CCommissionDlg::KeptPath());
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 3) << kept;
}

// A second fresh module plugged while the window looks whether the first is alone:
// the run stops with nothing sent and nothing listed.
TEST_F(CommissionWindow, ASecondModulePluggedDuringTheLookStopsTheRunWithNothingSent)
{
    QTest::mouseClick(Item<QPushButton>("start"), Qt::LeftButton);
    Tell("plug");
    ASSERT_TRUE(WaitUntil([&] { return dlg->Status().contains(QStringLiteral("正在检查线路上是否只有它")); }, 60000))
        << dlg->Status().toStdString();
    Tell("plug values=9,9,9,9,9,9,9,9");
    ASSERT_TRUE(WaitUntil([&] { return !dlg->Running(); }, 60000)) << dlg->Status().toStdString();
    EXPECT_TRUE(dlg->Status().contains(QStringLiteral("未发送配置"))) << dlg->Status().toStdString();
    EXPECT_EQ(FramesHeard(), 0) << sim->Stderr();
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(ended, 1);
}

// The window closed after the frame, before the verdict: the kept list holds the row
// "sent", the window opened again says so, and the next module gets the next address.
TEST_F(CommissionWindow, AWindowClosedBetweenFrameAndVerdictLeavesTheAddressTaken)
{
    QTest::mouseClick(Item<QPushButton>("start"), Qt::LeftButton);
    Tell("plug");
    ASSERT_TRUE(WaitUntil([&] { return sim->Stderr().find("became address 1") != std::string::npos; }, 60000))
        << sim->Stderr();
    dlg->close();
    EXPECT_FALSE(dlg->Running());
    const std::string kept = ReadText(CCommissionDlg::KeptPath());
    EXPECT_NE(kept.find(",1,4V4I,"), std::string::npos) << kept;
    Tell("unplug 1");
    const bool sent = kept.find(",sent,") != std::string::npos;

    Open();
    ASSERT_EQ(Rows(), 1);
    if (sent) {
        EXPECT_EQ(Cell(0, kVerdict), QStringLiteral("地址 1: 已发送, 未验证"));
        EXPECT_TRUE(dlg->Status().contains(QStringLiteral("地址 1: 已发送, 未验证"))) << dlg->Status().toStdString();
    }
    QTest::mouseClick(Item<QPushButton>("start"), Qt::LeftButton);
    Tell("plug");
    ASSERT_TRUE(WaitUntil([&] { return Listed(2); }, 60000)) << dlg->Status().toStdString();
    EXPECT_EQ(Cell(1, 0), QStringLiteral("2"));
    dlg->Stop();
}

// M1 to ASCII: the first "开始" says what it means and starts nothing; the second goes.
TEST_F(CommissionWindow, AMoveToAsciiIsPointedOutBeforeTheRun)
{
    dlg->SetSetup({0, 4, 2}, {1, 4, 2}, 2);
    QTest::mouseClick(Item<QPushButton>("start"), Qt::LeftButton);
    EXPECT_FALSE(dlg->Running());
    EXPECT_TRUE(dlg->Status().contains(QStringLiteral("M1将改为ASCII"))) << dlg->Status().toStdString();
    EXPECT_EQ(starting, 0);
    QTest::mouseClick(Item<QPushButton>("start"), Qt::LeftButton);
    EXPECT_TRUE(dlg->Running());
    dlg->Stop();
}

// The labels as pdftotext reads them back, in both languages: every address is there,
// and every word lies inside the text part of its own cell (left of the QR code, within
// the label), with a line name long enough to need wrapping and the widest settings.
TEST(LabelSheet, EveryTextFitsItsCellInBothLanguages)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    std::vector<CommissionList::Row> rows;
    for (int a : {1, 88, 247, 200}) {
        CommissionList::Row r;
        r.time = "2026-12-18T10:00:00.000+08:00";
        r.address = static_cast<std::uint8_t>(a);
        r.type = 2; // 4V4I, the longest name
        r.m1 = {0, 7, 0}; // ASCII 115200 None
        r.m2 = {1, 7, 2};
        r.values = std::array<double, 8>{};
        r.verdict = CommissionList::Verdict::Verified;
        rows.push_back(r);
    }
    const QString line = QStringLiteral("Line 3 north cabinet pumping station B");
    EXPECT_EQ(LabelSheet::QrText(rows[2], line),
              QStringLiteral("KTQ-4V4I;A=247;M1=ASCII 115200 None;M2=RTU 115200 Odd;L=Line 3 north cabinet pumping "
                             "station B;D=2026-12-18"));
    TempDir dir;
    constexpr double kPointsPerMm = 72 / 25.4;
    const double cellW = LabelSheet::kLabelWidthMm * kPointsPerMm, cellH = LabelSheet::kLabelHeightMm * kPointsPerMm;
    const double left = (595.28 - LabelSheet::kColumns * cellW) / 2, top = (841.89 - LabelSheet::kRows * cellH) / 2;
    for (Language language : {Language::Chinese, Language::English}) {
        SCOPED_TRACE(language == Language::English ? "English" : "Chinese");
        LanguageSwitch::Apply(language);
        const QString pdf = QString::fromStdString(dir.Path() + "/labels.pdf");
        QString error;
        ASSERT_EQ(LabelSheet::Write(pdf, rows, line, error), 4) << error.toStdString();
        QProcess words;
        words.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(words.waitForFinished(30000));
        const QString html = QString::fromUtf8(words.readAllStandardOutput());
        const QRegularExpression word(QStringLiteral(
            "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
        QStringList all;
        int seen = 0;
        for (auto m = word.globalMatch(html); m.hasNext(); ++seen) {
            const auto w = m.next();
            const double x0 = w.captured(1).toDouble(), y0 = w.captured(2).toDouble(), x1 = w.captured(3).toDouble(),
                         y1 = w.captured(4).toDouble();
            all << w.captured(5);
            const int column = static_cast<int>((x0 - left) / cellW), row = static_cast<int>((y0 - top) / cellH);
            const double textRight = left + column * cellW + (LabelSheet::kLabelWidthMm - 4 - 22) * kPointsPerMm;
            EXPECT_LE(x1, textRight + 0.5) << w.captured(5).toStdString() << " runs into the QR code or the next cell";
            EXPECT_LE(y1, top + (row + 1) * cellH + 0.5) << w.captured(5).toStdString() << " runs off its label";
        }
        EXPECT_GT(seen, 20);
        for (const char* address : {"1", "88", "247", "200"})
            EXPECT_TRUE(all.contains(QString::fromLatin1(address))) << address << ": " << all.join(' ').toStdString();
        if (language == Language::English) {
            EXPECT_EQ(all.count(QStringLiteral("Address")), 4) << all.join(' ').toStdString();
        }
        EXPECT_EQ(all.count(QStringLiteral("pumping")), 4) << all.join(' ').toStdString();
    }
    LanguageSwitch::Apply(Language::Chinese);
}
