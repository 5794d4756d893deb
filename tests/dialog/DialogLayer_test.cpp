// The dialog layer on its own, with templates of the test's own: dialog units from the
// font, the editable list's selection rule, the number exchange, the keys that end a
// dialog, and what the program hands in (templates, texts, pictures, number format).

#include "CComboBox.h"
#include "CDialogEx.h"
#include "DialogResources.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr int IDD_PLAIN = 1;  // a small box in a 9-point font
constexpr int IDD_VALUES = 2; // a bold 10-point box with a value and a picture
constexpr int IDC_VALUE = 10;
constexpr int IDB_SWATCH = 20;

const DlgControl kValueControls[] = {
    {IDC_VALUE, CtlKind::Edit, "", 10, 10, 36, 14, kTabStop | kReadOnly | kAutoHScroll},
    {-1, CtlKind::Picture, "", 60, 10, 10, 10, 0, nullptr, IDB_SWATCH},
};

const DlgTemplate kTemplates[] = {
    {IDD_PLAIN, "plain", 161, 72, "MS Shell Dlg", 9, false, false, nullptr, 0},
    {IDD_VALUES, "values", 120, 40, "MS Shell Dlg", 10, true, true, kValueControls,
     std::size(kValueControls)},
};

class DialogLayer : public ::testing::Test {
protected:
    void SetUp() override { DialogResources::SetTemplates(kTemplates); }
    void TearDown() override
    {
        DialogResources::SetNumberFormat(nullptr);
        DialogResources::SetBitmaps(nullptr);
        DialogResources::SetSystemMenuTexts(QStringLiteral("&Minimize"), QStringLiteral("&Close"));
    }
};

class ValueDialog : public CDialogEx {
public:
    ValueDialog() : CDialogEx(IDD_VALUES) {}
    double value = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_VALUE, value); }
};

TEST_F(DialogLayer, SizeComesFromTheFontsBaseUnits)
{
    CDialogEx box(IDD_PLAIN);
    ASSERT_TRUE(box.Create());
    const QFontMetrics fm(box.font());
    const int alphabet =
        fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(box.BaseUnitX(), (alphabet / 26 + 1) / 2);
    EXPECT_EQ(box.BaseUnitY(), fm.height());
    EXPECT_EQ(box.width(), (161 * box.BaseUnitX() + 2) / 4);
    EXPECT_EQ(box.height(), (72 * box.BaseUnitY() + 4) / 8);
    EXPECT_EQ(box.font().pointSize(), 9);
    EXPECT_FALSE(box.font().bold());
    EXPECT_EQ(box.windowTitle(), "plain");
}

TEST_F(DialogLayer, EditableListSelectionFollowsItsText)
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

    const struct {
        QString typed;
        int sel;
    } cases[] = {{"Odd", 2}, {"odd", 2}, {"Od", -1}, {"", -1}, {"Node", 0}};
    for (const auto& c : cases) {
        box.lineEdit()->setText(c.typed);
        EXPECT_EQ(combo.GetCurSel(), c.sel) << c.typed.toStdString();
    }
    EXPECT_EQ(combo.SetCurSel(5), -1);
    EXPECT_EQ(box.currentText(), "");
    EXPECT_EQ(combo.DeleteString(0), 2);
    EXPECT_EQ(combo.GetLBText(0), "Even");
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
}

TEST_F(DialogLayer, NumbersShowWithFifteenDigitsAndReadableSpecials)
{
    ValueDialog dlg;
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
                 {std::numeric_limits<double>::infinity(), "+Inf"},
                 {-std::numeric_limits<double>::infinity(), "-Inf"}};
    for (const auto& c : cases) {
        dlg.value = c.value;
        dlg.UpdateData(FALSE);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE), c.shown);
        dlg.value = 99;
        dlg.UpdateData(TRUE);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(dlg.value));
        } else {
            EXPECT_EQ(dlg.value, c.value);
        }
    }
}

TEST_F(DialogLayer, TheProgramsFormatTextsAndPicturesAreUsed)
{
    DialogResources::SetNumberFormat([](double v) { return QString::number(v, 'f', 2) + " u"; });
    DialogResources::SetSystemMenuTexts(QStringLiteral("smaller"), QStringLiteral("shut"));
    DialogResources::SetBitmaps([](int id) {
        QPixmap pm(id == IDB_SWATCH ? QSize(7, 5) : QSize(1, 1));
        pm.fill(Qt::red);
        return pm;
    });
    ValueDialog dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.value = 1.5;
    dlg.UpdateData(FALSE);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE), "1.50 u");

    QStringList entries;
    for (QAction* a : dlg.GetSystemMenu(FALSE)->actions())
        entries << a->text();
    EXPECT_EQ(entries, QStringList({"smaller", "shut"}));

    QSize picture;
    for (QLabel* l : dlg.findChildren<QLabel*>())
        if (!l->pixmap().isNull())
            picture = l->pixmap().size();
    EXPECT_EQ(picture, QSize(7, 5)); // shown at its own size, whatever the template says
}

// A message box never grows wider than the screen: a line too long for it is cut in
// its middle; short lines and the other lines stay as they are.
TEST_F(DialogLayer, MessageBoxLinesFitTheScreen)
{
    QStringList seen;
    CDialogEx::SetMessageBoxHook([&](const QString& text) { seen << text; });
    CDialogEx box(IDD_PLAIN);
    const QString head = "Open /dev/" + QString(2000, 'a'), tail = QString(2000, 'b') + " Error";
    box.MessageBox("short\n" + head + tail);
    box.MessageBox("short");
    CDialogEx::SetMessageBoxHook(nullptr);

    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1], "short");
    const QStringList lines = seen[0].split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "short");
    EXPECT_TRUE(lines[1].startsWith("Open /dev/aaa"));
    EXPECT_TRUE(lines[1].endsWith("bbb Error"));
    const QFontMetrics fm(QApplication::font("QMessageBox"));
    EXPECT_LE(fm.horizontalAdvance(lines[1]), QGuiApplication::primaryScreen()->availableGeometry().width());
}

TEST_F(DialogLayer, EscCancelsAndEnterOutsideAButtonIsOk)
{
    const struct {
        Qt::Key key;
        int result;
    } cases[] = {{Qt::Key_Escape, IDCANCEL}, {Qt::Key_Return, IDOK}, {Qt::Key_Enter, IDOK}};
    for (const auto& c : cases) {
        CDialogEx box(IDD_PLAIN);
        QTimer::singleShot(20, &box, [&] { QTest::keyClick(&box, c.key); });
        EXPECT_EQ(box.DoModal(), c.result) << c.key;
    }
}

TEST_F(DialogLayer, MissingTemplateFailsTheModalRun)
{
    CDialogEx dlg(4242);
    EXPECT_EQ(dlg.DoModal(), -1);
}

} // namespace
