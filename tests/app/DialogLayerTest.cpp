// The dialog layer under the windows: dialog units from the font, the editable
// list's selection rule, the number exchange, and the keys that end a dialog.

#include "CAboutDlg.h"
#include "CComboBox.h"
#include "CDialogEx.h"
#include "DialogTemplates.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(DialogLayer, SizeComesFromTheFontsBaseUnits)
{
    CAboutDlg about;
    ASSERT_TRUE(about.Create());
    const QFontMetrics fm(about.font());
    const int alphabet =
        fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The alphabet string holds 52 letters, so dividing by 26 gives twice the average width, and
    // adding 1 before halving rounds it: 365 pixels give 14, then 15 / 2 = 7.
    EXPECT_EQ(about.BaseUnitX(), (alphabet / 26 + 1) / 2);
    EXPECT_EQ(about.BaseUnitY(), fm.height());
    // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
    // base height; the added 2 and 4 round to nearest. With a base width of 7, 161 units are 1129
    // / 4 = 282 pixels.
    EXPECT_EQ(about.width(), (161 * about.BaseUnitX() + 2) / 4);
    EXPECT_EQ(about.height(), (72 * about.BaseUnitY() + 4) / 8);
    EXPECT_EQ(about.font().pointSize(), 9);
    EXPECT_FALSE(about.font().bold());
}

TEST(DialogLayer, EditableListSelectionFollowsItsText)
{
    QComboBox box;
    box.setEditable(true);
    CComboBox combo;
    combo.Attach(&box);
    EXPECT_EQ(combo.GetCurSel(), -1);
    combo.AddString("Node");
    EXPECT_EQ(combo.GetCurSel(), -1); // adding selects nothing
    combo.AddString("Even");
    combo.AddString("Odd");
    EXPECT_EQ(combo.SetCurSel(1), 1);
    EXPECT_EQ(box.currentText(), "Even");

    // The whole text must match an entry, in either letter case: "odd" finds entry 2, while the
    // prefix "Od" finds none.
    const struct {
        QString typed;
        int sel;
    } cases[] = {{"Odd", 2}, {"odd", 2}, {"Od", -1}, {"", -1}, {"Node", 0}};
    for (const auto& c : cases) {
        box.lineEdit()->setText(c.typed);
        EXPECT_EQ(combo.GetCurSel(), c.sel) << c.typed.toStdString();
    }
    // An index past the three entries selects nothing and also clears the "Node" left by the last
    // case.
    EXPECT_EQ(combo.SetCurSel(5), -1);
    EXPECT_EQ(box.currentText(), "");
    // The return value is the number of entries left, and the later ones move down by one.
    EXPECT_EQ(combo.DeleteString(0), 2);
    EXPECT_EQ(combo.GetLBText(0), "Even");
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
}

class NumberDialog : public CDialogEx {
public:
    NumberDialog() : CDialogEx(IDD_DALVEX_DIALOG) {}
    double value = 0;

protected:
    // One exchange serves both directions: UpdateData(FALSE) shows the value, UpdateData(TRUE)
    // reads it back.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_AI0, value); }
};

TEST(DialogLayer, NumbersShowWithFifteenDigitsAndReadableSpecials)
{
    NumberDialog dlg;
    ASSERT_TRUE(dlg.Create());
    const struct {
        double value;
        QString shown;
    } cases[] = {{0.0, "0"},
                 {-0.0, "0"},
                 {4.024, "4.024"},
                 {-0.001, "-0.001"},
                 {123456.789, "123456.789"},
                 {std::numeric_limits<double>::quiet_NaN(), "NaN"},
                 {std::numeric_limits<double>::infinity(), "+Inf"}};
    for (const auto& c : cases) {
        dlg.value = c.value;
        dlg.UpdateData(FALSE);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_AI0), c.shown);
        // Overwritten so that a read which stores nothing cannot pass.
        dlg.value = 99;
        dlg.UpdateData(TRUE);
        // NaN is unequal even to itself, so it needs its own check.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(dlg.value));
        } else {
            EXPECT_EQ(dlg.value, c.value);
        }
    }
}

TEST(DialogLayer, EscCancelsAndEnterOutsideAButtonIsOk)
{
    const struct {
        Qt::Key key;
        int result;
    } cases[] = {{Qt::Key_Escape, IDCANCEL}, {Qt::Key_Return, IDOK}, {Qt::Key_Enter, IDOK}};
    for (const auto& c : cases) {
        CAboutDlg about;
        // DoModal blocks, so the key press is queued first and arrives from within the dialog's
        // own event loop.
        QTimer::singleShot(20, &about, [&] { QTest::keyClick(&about, c.key); });
        EXPECT_EQ(about.DoModal(), c.result) << c.key;
    }
}

TEST(DialogLayer, MissingTemplateFailsTheModalRun)
{
    CDialogEx dlg(4242);
    EXPECT_EQ(dlg.DoModal(), -1);
}

} // namespace
