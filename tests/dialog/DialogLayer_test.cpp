// The dialog layer on its own, with templates of the test's own: dialog units from the
// font, the editable list's selection rule, the number exchange, the keys that end a
// dialog, what the program hands in (templates, texts, pictures, number format), and
// the template's texts set again in a new language.

#include "dialog/CComboBox.h"
#include "dialog/CDialogEx.h"
#include "dialog/CWnd.h"
#include "dialog/DialogResources.h"
#include "dialog/FileFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QMap>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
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
constexpr int IDD_WORDS = 3; // a box of texts for the translator
constexpr int IDC_HELLO = 30;
constexpr int IDC_GO = 31;
constexpr int IDC_OFTEN = 32;
constexpr int IDC_PICK = 33;
constexpr int IDC_TYPED = 34;
constexpr int IDC_STATE = 35;
constexpr int IDC_LINK = 36;

// The picture has id -1, so no test can look it up by id. Its template room is 10 by 10 dialog
// units, unlike the 7 by 5 pixels the test's picture function returns.
const DlgControl kValueControls[] = {
    {IDC_VALUE, CtlKind::Edit, "", 10, 10, 36, 14, kTabStop | kReadOnly | kAutoHScroll},
    {-1, CtlKind::Picture, "", 60, 10, 10, 10, 0, nullptr, IDB_SWATCH},
};

// No count goes with this list in the control rows; the closing nullptr marks its end.
const char* const kNumberItems[] = {"one", "two", nullptr};
// The texts double as lookup keys for the translator. Both lists share the same items, so one can
// keep a chosen item while the other holds typed text.
const DlgControl kWordControls[] = {
    {-1, CtlKind::GroupBox, "frame", 2, 2, 150, 90, 0},
    {IDC_HELLO, CtlKind::Static, "hello", 8, 12, 20, 8, 0},
    {IDC_GO, CtlKind::PushButton, "go", 8, 24, 30, 14, kTabStop},
    {IDC_OFTEN, CtlKind::CheckBox, "often", 8, 42, 30, 10, kTabStop},
    {IDC_PICK, CtlKind::ComboBox, "", 60, 12, 50, 30, kTabStop, kNumberItems},
    {IDC_TYPED, CtlKind::ComboBox, "", 60, 30, 50, 30, kTabStop, kNumberItems},
    {IDC_STATE, CtlKind::Static, "idle", 8, 56, 60, 8, 0},
    {IDC_LINK, CtlKind::Link, "http://example.com/", 8, 70, 80, 10, kTabStop},
};

const DlgTemplate kTemplates[] = {
    {IDD_PLAIN, "plain", 161, 72, "MS Shell Dlg", 9, false, false, nullptr, 0},
    {IDD_VALUES, "values", 120, 40, "MS Shell Dlg", 10, true, true, kValueControls,
     std::size(kValueControls)},
    {IDD_WORDS, "caption", 160, 100, "MS Shell Dlg", 9, false, true, kWordControls,
     std::size(kWordControls)},
};

class DialogLayer : public ::testing::Test {
protected:
    void SetUp() override { DialogResources::SetTemplates(kTemplates); }
    void TearDown() override
    {
        // These settings are static and outlive the dialogs, so each test hands them back;
        // otherwise one test's number format or translator would reach the next.
        DialogResources::SetNumberFormat(nullptr);
        DialogResources::SetBitmaps(nullptr);
        DialogResources::SetTranslator(nullptr);
        DialogResources::SetSystemMenuTexts(QStringLiteral("&Minimize"), QStringLiteral("&Close"));
    }
};

// One exchange serves both directions: UpdateData(FALSE) shows value in the edit, UpdateData(TRUE)
// reads the edit back into value.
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
    // The horizontal unit is the average letter width, rounded. If the 52 letters take 338 pixels,
    // 338 / 26 = 13 and (13 + 1) / 2 = 7.
    const int alphabet =
        fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(box.BaseUnitX(), (alphabet / 26 + 1) / 2);
    EXPECT_EQ(box.BaseUnitY(), fm.height());
    // Four horizontal units make one average letter width and eight vertical units one font
    // height, rounded to the nearest pixel. With base units of 7 and 16, the width is (1127 + 2) /
    // 4 = 282 and the height (1152 + 4) / 8 = 144.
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
    // Qt by itself makes the first item added to an empty combo box current. AddString must not
    // let that show, or the text "Node" would count as a selection.
    combo.AddString("Node");
    EXPECT_EQ(combo.GetCurSel(), -1); // adding selects nothing
    combo.AddString("Even");
    combo.AddString("Odd");
    EXPECT_EQ(combo.SetCurSel(1), 1);
    EXPECT_EQ(box.currentText(), "Even");

    // The selection is the item whose whole text matches, whatever the case: "odd" finds "Odd" at
    // 2, while the mere beginning "Od" finds nothing.
    const struct {
        QString typed;
        int sel;
    } cases[] = {{"Odd", 2}, {"odd", 2}, {"Od", -1}, {"", -1}, {"Node", 0}};
    for (const auto& c : cases) {
        // Writing to the line edit leaves Qt's own current index alone, so GetCurSel has to go by
        // the text to pass.
        box.lineEdit()->setText(c.typed);
        EXPECT_EQ(combo.GetCurSel(), c.sel) << c.typed.toStdString();
    }
    // With three items, index 5 is out of range: the call returns -1 and also clears the "Node"
    // left by the last case.
    EXPECT_EQ(combo.SetCurSel(5), -1);
    EXPECT_EQ(box.currentText(), "");
    // The return value is the number of items left, and the later ones move up, so "Even" goes
    // from 1 to 0.
    EXPECT_EQ(combo.DeleteString(0), 2);
    EXPECT_EQ(combo.GetLBText(0), "Even");
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
}

TEST_F(DialogLayer, NumbersShowWithFifteenDigitsAndReadableSpecials)
{
    ValueDialog dlg;
    ASSERT_TRUE(dlg.Create());
    // Negative zero must show without its sign. Reading "0" back still passes, because 0.0 and
    // -0.0 compare equal.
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
        // A value none of the cases uses, so the check below fails if UpdateData(TRUE) writes
        // nothing.
        dlg.value = 99;
        dlg.UpdateData(TRUE);
        // NaN is not equal even to itself, so it needs a check of its own.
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
    // Any other id yields a 1 by 1 picture, so finding 7 by 5 below proves that the template's
    // picture id arrived here.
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

    // Stays at the invalid size -1 by -1 if no label carries a picture, which makes the check
    // fail. The labels are searched by content because the picture has no id of its own.
    QSize picture;
    for (QLabel* l : dlg.findChildren<QLabel*>())
        if (!l->pixmap().isNull())
            picture = l->pixmap().size();
    EXPECT_EQ(picture, QSize(7, 5)); // shown at its own size, whatever the template says
}

// A message box shows its whole text, never a part of it, and stays on the screen: a
// long sentence wraps at its words, a name too long for any screen wraps anywhere.
TEST_F(DialogLayer, MessageBoxesShowTheirWholeTextOnTheScreen)
{
    const QString sentence =
        "M1 will be set to ASCII mode: the module no longer answers in RTU on that port, and if the PC "
        "is wired to it, this program cannot read the module there afterwards. Send the configuration anyway?";
    // Four thousand letters without a space: wrapping at words alone would make the box far wider
    // than a screen.
    const QString name = "Open /dev/" + QString(2000, 'a') + QString(2000, 'b') + " Error";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    CDialogEx box(IDD_PLAIN);
    for (const QString& text : {sentence, "short\n" + name}) {
        QString shown;
        QSize size;
        // MessageBox blocks in an event loop of its own, so the timer is set first and fires
        // inside that loop. It must close the box, or the call never returns; a failed ASSERT
        // leaves only the lambda.
        QTimer::singleShot(0, [&] {
            auto* open = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(open, nullptr);
            shown = open->text();
            size = open->size();
            open->accept();
        });
        box.MessageBox(text);
        // The text has to come back unchanged, so wrapping may not be done by putting extra
        // characters into it.
        EXPECT_EQ(shown, text);
        EXPECT_LE(size.width(), screen.width());
        EXPECT_LE(size.height(), screen.height());
    }
    // Both start false, so a question that never opens fails too. Both answers are tried because a
    // fixed default button would satisfy one of them.
    bool yesIsDefault = false, noIsDefault = false;
    for (CDialogEx::Answer preferred : {CDialogEx::Answer::Yes, CDialogEx::Answer::No}) {
        QTimer::singleShot(0, [&] {
            auto* open = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(open, nullptr);
            const auto button = open->standardButton(open->defaultButton());
            (preferred == CDialogEx::Answer::Yes ? yesIsDefault : noIsDefault) =
                button == (preferred == CDialogEx::Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
            // Closes the box without pressing either button; only the default button matters here,
            // and the answer is ignored.
            open->reject();
        });
        box.Question(sentence, preferred);
    }
    EXPECT_TRUE(yesIsDefault) << "Enter gives Yes where Yes was asked for";
    EXPECT_TRUE(noIsDefault);
}

// File dialogs start in the documents folder, then beside the last file chosen; where
// a folder is not there, in the home folder, never in the program's working folder.
TEST_F(DialogLayer, FileDialogsStartInAFolderThatIsThere)
{
    // The process id keeps test runs going on at the same time out of each other's folders.
    const QString home = QDir::temp().filePath(QStringLiteral("dalvex-home-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QDir().mkpath(home + "/elsewhere"));
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.toLocal8Bit());
    // This variable can lead to a user-dirs.dirs file outside the new home that names another
    // documents folder. Without it the lookup stays under HOME.
    qunsetenv("XDG_CONFIG_HOME");

    FileFolder folder;
    EXPECT_EQ(folder.Path(), home) << "no documents folder";
    // Made after the FileFolder object, so Path has to look at the disk on each call instead of
    // keeping its first answer.
    ASSERT_TRUE(QDir().mkpath(home + "/Documents"));
    EXPECT_EQ(folder.Path(), home + "/Documents");
    // Takes the path of a file, but only its folder counts: log.csv itself is never created.
    folder.Used(home + "/elsewhere/log.csv");
    EXPECT_EQ(folder.FilePath("a.csv"), home + "/elsewhere/a.csv");
    ASSERT_TRUE(QDir(home + "/elsewhere").removeRecursively());
    EXPECT_EQ(folder.Path(), home + "/Documents") << "the last folder is gone";
    ASSERT_TRUE(QDir(home + "/Documents").removeRecursively());
    EXPECT_EQ(folder.Path(), home);

    qputenv("HOME", oldHome);
    // qgetenv gives an empty array for an unset variable, and in that case it stays unset.
    if (!oldConfig.isEmpty())
        qputenv("XDG_CONFIG_HOME", oldConfig);
    QDir(home).removeRecursively();
}

// Sets a text of its own over the template's, as a window does with a state.
class WordsDialog : public CDialogEx {
public:
    WordsDialog() : CDialogEx(IDD_WORDS) {}
    QString stateSeenBefore; // what the template had put back when OnLanguageChanged ran

protected:
    void OnLanguageChanged() override
    {
        stateSeenBefore = GetDlgItemText(IDC_STATE);
        // Text goes through the translator, so the dialog's own word follows the language as well:
        // "occupied" where the map has it, "busy" where it does not.
        SetDlgItemText(IDC_STATE, DialogResources::Text("busy"));
    }
};

TEST_F(DialogLayer, TemplateTextsAreSetAgainWhenTheLanguageChanges)
{
    // Static, so the translator can reach it without a capture. It therefore keeps its content
    // between repeated runs and is cleared before use. A word without an entry is returned as it
    // is.
    static QMap<QString, QString> words;
    DialogResources::SetTranslator(
        [](const char* text) { return words.value(QString::fromUtf8(text), QString::fromUtf8(text)); });
    words.clear();
    WordsDialog dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    // Each control's widget carries its id as its object name, here "33".
    auto* pick = dlg.findChild<QComboBox*>(QString::number(IDC_PICK));
    auto* typed = dlg.findChild<QComboBox*>(QString::number(IDC_TYPED));
    auto* hello = dlg.findChild<QLabel*>(QString::number(IDC_HELLO));
    pick->setCurrentIndex(1);
    typed->setCurrentIndex(0);
    // Replaces the text "one" of the chosen item, so renaming the items must not write "uno" over
    // it.
    typed->setEditText("own words");
    const QRect helloAtStart = hello->geometry();
    const QRect goAtStart = dlg.GetDlgItem(IDC_GO)->geometry();

    auto changeLanguage = [&](QMap<QString, QString> next) {
        // The new words must be in place before the event goes out, since the texts are looked up
        // while it is handled. sendEvent returns only after that, so the checks can follow at
        // once.
        words = std::move(next);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&dlg, &change);
    };
    changeLanguage({{"caption", "title"},
                    {"frame", "border"},
                    {"hello", "a longer greeting"},
                    {"go", "proceed at once"},
                    {"often", "again and again"},
                    {"one", "uno"},
                    {"two", "dos"},
                    {"busy", "occupied"},
                    {"&Minimize", "Mi&nimise"}});

    EXPECT_EQ(dlg.windowTitle(), "title");
    EXPECT_EQ(dlg.findChild<QGroupBox*>()->title(), "border");
    EXPECT_EQ(hello->text(), "a longer greeting");
    EXPECT_GE(hello->width(), hello->sizeHint().width()); // grown, not cut
    EXPECT_EQ(hello->pos(), helloAtStart.topLeft());
    auto* go = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_GO));
    EXPECT_EQ(go->text(), "proceed at once");
    // The button may grow in width for the longer text, but its height stays the template's.
    EXPECT_GE(go->width(), go->fontMetrics().horizontalAdvance(go->text()));
    EXPECT_EQ(go->height(), goAtStart.height());
    EXPECT_EQ(CWnd::WidgetText(dlg.GetDlgItem(IDC_OFTEN)), "again and again");
    // The items are renamed; the chosen one stays chosen, typed text stays.
    EXPECT_EQ(pick->itemText(0), "uno");
    EXPECT_EQ(pick->currentText(), "dos");
    CComboBox pickList;
    pickList.Attach(pick);
    // GetCurSel matches the shown text against the items, so both must have been renamed together
    // to give 1.
    EXPECT_EQ(pickList.GetCurSel(), 1);
    EXPECT_EQ(typed->itemText(1), "dos");
    EXPECT_EQ(typed->currentText(), "own words");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_LINK), "http://example.com/"); // an address stays
    // The dialog's own text wins over the template's, which it found put back first.
    EXPECT_EQ(dlg.stateSeenBefore, "idle");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_STATE), "occupied");
    EXPECT_EQ(dlg.GetSystemMenu(FALSE)->actions().first()->text(), "Mi&nimise");

    // With an empty map each lookup gives back its key. The first words return only if the dialog
    // translates from the template's texts, not from those on show, such as "uno".
    changeLanguage({});
    EXPECT_EQ(dlg.windowTitle(), "caption");
    EXPECT_EQ(hello->text(), "hello");
    EXPECT_EQ(hello->geometry(), helloAtStart); // back to the template's room
    EXPECT_EQ(go->geometry(), goAtStart);
    EXPECT_EQ(pick->currentText(), "two");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_STATE), "busy");
    EXPECT_EQ(dlg.GetSystemMenu(FALSE)->actions().first()->text(), "&Minimize");
}

TEST_F(DialogLayer, EscCancelsAndEnterOutsideAButtonIsOk)
{
    const struct {
        Qt::Key key;
        int result;
    } cases[] = {{Qt::Key_Escape, IDCANCEL}, {Qt::Key_Return, IDOK}, {Qt::Key_Enter, IDOK}};
    for (const auto& c : cases) {
        CDialogEx box(IDD_PLAIN);
        // Fires once DoModal is running its loop. With the box as context, the call is dropped if
        // the box is gone first. The plain template has no controls, so no button can take the
        // key.
        QTimer::singleShot(20, &box, [&] { QTest::keyClick(&box, c.key); });
        EXPECT_EQ(box.DoModal(), c.result) << c.key;
    }
}

TEST_F(DialogLayer, MissingTemplateFailsTheModalRun)
{
    // No template has this number. DoModal must return at once, for nothing here would close a
    // dialog that did open.
    CDialogEx dlg(4242);
    EXPECT_EQ(dlg.DoModal(), -1);
}

} // namespace
