// "回路校验" against ktq-sim playing the calibrator through its control FIFO: the window asks
// for each point, captures by the same rule as the shell, shows pass and fail in colour and
// in words, skips and repeats on the technician's word, gives the port back at the end and
// writes the sheet. Every control has a name a screen reader reads.

#include "loopcheck/CLoopCheckDlg.h"
#include "qtline/PortLoan.h"
#include "QtWait.h"
#include "serial/Endpoint.h"
#include "SimProcess.h"
#include "TempDir.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

// Each test starts with its own simulator, channel map and dialog. Tell changes the simulated
// input through the control FIFO, the dialog reads that input over the simulator's port, and Item
// finds the controls the tests click and read. The two counters record how often the dialog
// borrows the port and gives it back.
class LoopCheckWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The simulator has to be up before the first Tell, because opening a FIFO for writing
        // waits for a reader. An empty path ends the set-up here with the simulator's own error
        // text.
        sim = std::make_unique<SimProcess>(KTQ_SIM_PATH, std::vector<std::string>{"--no-publish", "--control", fifo});
        ASSERT_FALSE(sim->Path().empty()) << sim->Stderr();
        Tell("plug address=3,type=4V4I");
        // 0 mA lies outside 4-20 mA, so no point finds its current already applied when a run
        // starts.
        Tell("set 3 ai4=0");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test loads it. The rows give one channel that can be checked, one
        // raw channel, and one on address 5 that must be left out for module 3.
        std::ofstream(map) << "address,channel,tag,signal,low,high,unit,alarm_low,alarm_high\n"
                              "3,AI4,PT-101,4-20mA,0,16,bar,,\n"
                              "3,AI6,spare,raw,,,,,\n"
                              "5,AI0,FT-9,4-20mA,0,10,m3/h,,\n";
        dlg = std::make_unique<CLoopCheckDlg>();
        dlg->SetLoan(&loan);
        QObject::connect(&loan, &PortLoan::lend, [this] { ++lent; });
        QObject::connect(&loan, &PortLoan::takeBack, [this] { ++back; });
        dlg->SetPort(*Endpoint::Parse(sim->Path()).endpoint);
        dlg->SetModule(3, 2);
        dlg->show();
    }
    void Tell(const std::string& command) { std::ofstream(fifo) << command << "\n"; }
    template <class T>
    T* Item(const char* name) const
    {
        // The name must match the control's objectName and T its class. findChild gives null
        // otherwise and the callers use the result directly, so a control renamed in the dialog
        // must be renamed here too.
        return dlg->findChild<T*>(QString::fromLatin1(name));
    }
    QString Prompt() const { return Item<QLabel>("prompt")->text(); }
    int Rows() const { return Item<QTableWidget>("captures")->rowCount(); }
    // Column 7 holds the verdict in words. Ask only for a row that Rows() already counts, since a
    // table gives null for a cell that was never filled.
    QTableWidgetItem* Verdict(int row) const { return Item<QTableWidget>("captures")->item(row, 7); }
    // The calibrator follows the prompt.
    bool Answer(const QString& prompt, const std::string& set)
    {
        // The current changes only after the prompt has moved on, so the point before it is not
        // disturbed. A true result means the command was sent, not that the point was captured.
        if (!WaitUntil([&] { return Prompt() == prompt; }, 30000))
            return false;
        if (!set.empty())
            Tell("set 3 " + set);
        return true;
    }

    // Members are destroyed in reverse order: the dialog goes first, while the loan it was given
    // and the simulator still exist, and the folder goes last. The folder must also stay above the
    // two paths built from it.
    TempDir folder{"dalvex-loopcheck-window"};
    std::string fifo = folder.Path() + "/control";
    std::string map = folder.Path() + "/map.csv";
    std::unique_ptr<SimProcess> sim;
    PortLoan loan;
    std::unique_ptr<CLoopCheckDlg> dlg;
    int lent = 0, back = 0;
};

} // namespace

// One run over the five points of a 4-20 mA channel, 4 mA apart. 0 % passes, 25 % fails and is
// repeated, 50 % passes, 75 % is taken by button and 100 % is skipped, which leaves 4 passes, no
// failure and 1 point not applied.
TEST_F(LoopCheckWindow, PointsAreCapturedByTheRuleSkippedRepeatedAndWrittenToTheSheet)
{
    QString error;
    ASSERT_TRUE(dlg->LoadChannels(QString::fromStdString(map), &error)) << error.toStdString();
    auto* channels = Item<QListWidget>("channels");
    ASSERT_EQ(channels->count(), 2) << "the module's channels only";
    EXPECT_TRUE(channels->item(0)->text().contains(QStringLiteral("PT-101")));
    EXPECT_FALSE(channels->item(1)->flags() & Qt::ItemIsUserCheckable) << "a raw channel cannot be checked";
    Item<QDoubleSpinBox>("settle")->setValue(0.5);

    QTest::mouseClick(Item<QPushButton>("start"), Qt::LeftButton);
    ASSERT_TRUE(dlg->Running()) << dlg->Status().toStdString();
    EXPECT_EQ(lent, 1);
    ASSERT_TRUE(Answer(QStringLiteral("AI4 PT-101: 施加 4.000 mA (0 %)"), "ai4=4"));
    // The span is 16 mA, so 25 % is 4 + 4 = 8 mA, and 0.16 mA too much is 0.16 / 16 = 1 %, enough
    // to fail.
    ASSERT_TRUE(Answer(QStringLiteral("AI4 PT-101: 施加 8.000 mA (25 %)"), "ai4=8.16")); // 1 % of span off
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 2; }, 30000));
    EXPECT_EQ(Verdict(0)->text(), QStringLiteral("合格"));
    EXPECT_EQ(Verdict(1)->text(), QStringLiteral("不合格"));
    // The colours are compared with each other and by their stronger component, not with fixed
    // values, so another shade of green or red still passes.
    EXPECT_NE(Verdict(0)->foreground().color(), Verdict(1)->foreground().color());
    EXPECT_GT(Verdict(0)->foreground().color().green(), Verdict(0)->foreground().color().red());
    EXPECT_GT(Verdict(1)->foreground().color().red(), Verdict(1)->foreground().color().green());

    // The technician repeats the failed point with the calibrator set right.
    Tell("set 3 ai4=4");
    // The input was moved to 4 mA first. If 8.16 mA had stayed on it, the repeated point could
    // have been captured wrong again before the corrected 8 mA arrived.
    ASSERT_TRUE(WaitUntil([&] { return Prompt() == QStringLiteral("AI4 PT-101: 施加 12.000 mA (50 %)"); }, 30000));
    QTest::mouseClick(Item<QPushButton>("repeat"), Qt::LeftButton);
    // Repeating removes the last captured row at once, from 2 to 1, and the 8 mA prompt comes
    // back.
    EXPECT_EQ(Rows(), 1);
    ASSERT_TRUE(Answer(QStringLiteral("AI4 PT-101: 施加 8.000 mA (25 %)"), "ai4=8"));
    ASSERT_TRUE(Answer(QStringLiteral("AI4 PT-101: 施加 12.000 mA (50 %)"), "ai4=12"));
    // The steadiness bar fills while the reading holds.
    EXPECT_TRUE(WaitUntil([&] { return Item<QProgressBar>("steadiness")->value() > 0 || Rows() == 3; }, 30000));
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 3; }, 30000));
    // 75 %: taken at once from the steady reading; 100 %: skipped.
    ASSERT_TRUE(Answer(QStringLiteral("AI4 PT-101: 施加 16.000 mA (75 %)"), "ai4=16.01"));
    // The click is part of the polled condition, so the button is pressed again on each poll until
    // the fourth row exists. 16.01 mA is 0.01 / 16, about 0.06 % of span off, and must still pass.
    ASSERT_TRUE(WaitUntil([&] {
        QTest::mouseClick(Item<QPushButton>("takeNow"), Qt::LeftButton);
        return Rows() == 4;
    }, 30000));
    ASSERT_TRUE(WaitUntil([&] { return Prompt() == QStringLiteral("AI4 PT-101: 施加 20.000 mA (100 %)"); }, 30000));
    // The input still carries 16.01 mA here, so the 20 mA point ends by the skip and not by a
    // capture. It keeps a row of its own, which makes five.
    QTest::mouseClick(Item<QPushButton>("skip"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !dlg->Running(); }, 30000));
    EXPECT_EQ(back, 1) << "the port goes back at the end";
    ASSERT_EQ(Rows(), 5);
    EXPECT_EQ(Verdict(1)->text(), QStringLiteral("合格"));
    EXPECT_EQ(Verdict(3)->text(), QStringLiteral("合格"));
    EXPECT_EQ(Verdict(4)->text(), QStringLiteral("未施加"));
    EXPECT_TRUE(dlg->Status().contains(QStringLiteral("共 5 点: 合格 4, 不合格 0, 未施加 1"))) << dlg->Status().toStdString();
    EXPECT_TRUE(dlg->Plan()->Rows()[3].result.taken);

    const QString pdf = QString::fromStdString(folder.Path() + "/loop.pdf");
    ASSERT_TRUE(dlg->WriteReport(pdf, &error)) << error.toStdString();
    QProcess words;
    // The "-" sends the extracted text to standard output. pdftotext must be installed: if it
    // cannot start, waitForFinished returns false and the test fails there.
    words.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(words.waitForFinished(30000));
    const QString text = QString::fromUtf8(words.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("PT-101"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("未施加"))) << text.toStdString();
}

TEST_F(LoopCheckWindow, EveryControlHasANameAndStopGivesThePortBack)
{
    QString error;
    ASSERT_TRUE(dlg->LoadChannels(QString::fromStdString(map), &error));
    // Checks the visible controls that Tab can reach, since those are the ones a keyboard user
    // lands on.
    for (QWidget* w : dlg->findChildren<QWidget*>()) {
        // A spin box's own line edit is heard as the spin box.
        if (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractSpinBox*>(w->parent()))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
    }
    // These three show state and need not take focus, so the loop above could pass over them. They
    // are looked up by object name instead.
    for (const char* name : {"steadiness", "prompt", "reading"}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(Item<QWidget>(name));
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << name;
    }
    QTest::mouseClick(Item<QPushButton>("start"), Qt::LeftButton);
    ASSERT_TRUE(dlg->Running());
    QTest::mouseClick(Item<QPushButton>("stop"), Qt::LeftButton);
    // No wait here: the run must have ended and the port must be back by the time the click
    // returns.
    EXPECT_FALSE(dlg->Running());
    EXPECT_EQ(back, 1);
    EXPECT_EQ(Rows(), 5) << "the points not reached are listed";
}
