// The windows in English and in Chinese: the locale at start, the texts a technician
// expects, nothing Chinese left in English, the layout holding English texts, Qt's own
// texts following, and the window menu's choice switching every open window at once,
// kept in the settings file.

#include "TempDir.h"
#include "TextWalk.h"
#include "WindowFixture.h"

#include "CAboutDlg.h"
#include "CSearchDlg.h"
#include "CTrendPlot.h"
#include "CWaveformDlg.h"
#include "LanguageMenu.h"
#include "LanguageSwitch.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// The language menu names each language in its own words, in either language.
bool LanguageMenuOwnText(const SeenText& seen)
{
    return seen.text == QStringLiteral("Language / 语言") || seen.text == QStringLiteral("中文");
}

QList<SeenText> ChineseLeft(const QList<SeenText>& seen)
{
    QList<SeenText> left;
    for (const SeenText& s : ChineseIn(seen))
        if (!LanguageMenuOwnText(s))
            left.push_back(s);
    return left;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void DeliverLanguageChange()
{
    // Qt posts the change to each top-level window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

// The real main window, started with `locale` as the only locale variable and a
// settings file of its own.
class LocaleWindow : public WindowFixture<> {
protected:
    explicit LocaleWindow(const char* locale) : m_locale(locale) {}
    void SetUp() override
    {
        for (const char* name : kVariables) {
            if (const char* v = std::getenv(name))
                m_saved.emplace_back(name, v);
            ::unsetenv(name);
        }
        ::setenv("LANG", m_locale, 1);
        settingsPath = m_settings.Path() + "/dalvex/settings.conf";
        LanguageSwitch::SetSettingsPath(settingsPath);
        LanguageSwitch::Start();
        WindowFixture::SetUp();
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        LanguageSwitch::Apply(Language::Chinese);
        DeliverLanguageChange();
        for (const char* name : kVariables)
            ::unsetenv(name);
        for (const auto& [name, value] : m_saved)
            ::setenv(name.c_str(), value.c_str(), 1);
    }

    // The About box as it shows, run modally from the button.
    QList<SeenText> AboutBoxTexts()
    {
        QList<SeenText> seen;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
                seen = VisibleTexts(box);
                box->close();
            }
        });
        timer.start(10);
        Click(IDC_ABOUT);
        return seen;
    }
    // The search window for a typed port, opened from the main window.
    CSearchDlg* OpenSearch()
    {
        Type(IDC_PORT, "ttyDalvexTyped");
        Click(IDC_SEARCH);
        return dlg->Search();
    }
    LanguageMenu* Menu() const { return dlg->findChild<LanguageMenu*>(); }
    void Pick(const QString& entry)
    {
        for (QAction* a : Menu()->actions())
            if (a->text() == entry)
                a->trigger();
        DeliverLanguageChange();
    }

    std::string settingsPath;

private:
    static constexpr const char* kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    const char* m_locale;
    TempDir m_settings{"dalvex-language"};
    std::vector<std::pair<std::string, std::string>> m_saved;
};

class EnglishWindow : public LocaleWindow {
protected:
    EnglishWindow() : LocaleWindow("en_US.UTF-8") {}
};

class PlainCWindow : public LocaleWindow {
protected:
    PlainCWindow() : LocaleWindow("C") {}
};

TEST_F(EnglishWindow, TemplateTextsReadAsATechnicianExpects)
{
    EXPECT_EQ(LanguageSwitch::Current(), Language::English);
    const std::pair<int, const char*> controls[] = {
        {IDC_OPEN_PORT, "Open port"}, {IDC_QUERY_SLAVE, "Query"},   {IDC_CONFIGURE_SLAVE, "Configure"},
        {IDC_POLLING, "Polling"},     {IDC_CLEAR_DATA, "Clear data"}, {IDC_WAVEFORM, "Trend"},
        {IDC_SEARCH, "Search modules"}, {IDC_ABOUT, "About"},        {IDC_RESET_STATS, "Reset"},
    };
    for (auto [id, text] : controls)
        EXPECT_EQ(Text(id), text) << id;
    // "Node" is the Chinese window's word for no parity; English says None.
    for (int id : {IDC_PARITY, IDC_M1_PARITY, IDC_M2_PARITY}) {
        EXPECT_EQ(Combo(id)->itemText(0), "None") << id;
        EXPECT_EQ(Combo(id)->currentText(), "Even") << id;
    }
    EXPECT_EQ(dlg->windowTitle(), "Dalvex V3.0");
    QStringList entries;
    for (QAction* a : dlg->GetSystemMenu(FALSE)->actions())
        entries << a->text();
    EXPECT_EQ(entries, QStringList({"Mi&nimize", "&Close", "Language / 语言", "", "Search modules...",
                                    "&About Dalvex V3.0..."}));
}

TEST_F(EnglishWindow, AboutBoxAndSearchWindowHoldNoChinese)
{
    const QList<SeenText> about = AboutBoxTexts();
    ASSERT_FALSE(about.isEmpty());
    EXPECT_EQ(about.first().text, "About Dalvex V3.0");
    EXPECT_EQ(ChineseLeft(about), QList<SeenText>());

    CSearchDlg* search = OpenSearch();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->windowTitle(), "Search modules - ttyDalvexTyped");
    EXPECT_EQ(ChineseLeft(VisibleTexts(search)), QList<SeenText>());

    // Its own refusal, for a port not chosen.
    CSearchDlg lone;
    lone.StartSearch();
    EXPECT_EQ(lone.Status(), "First choose or type a serial port in the main window (\"Port\")");
}

TEST_F(EnglishWindow, QtsOwnDialogsSpeakEnglish)
{
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
}

TEST_F(PlainCWindow, QtsOwnDialogsSpeakChinese)
{
    EXPECT_EQ(LanguageSwitch::Current(), Language::Chinese);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "取消");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "查找范围：");
}

TEST_F(EnglishWindow, ControlsKeepInsideTheWindowAndTextsFit)
{
    ExpectControlsInsideAndTextsFit();
}

TEST_F(EnglishWindow, TrendWindowHoldsNoChinese)
{
    Click(IDC_WAVEFORM);
    CWaveformDlg* trend = dlg->Waveform();
    ASSERT_TRUE(trend->isVisible());
    EXPECT_EQ(trend->windowTitle(), "Trend");
    EXPECT_EQ(ChineseLeft(VisibleTexts(trend)), QList<SeenText>());
    // The readout under the mouse, before and after a failed reading.
    const int middle = trend->Plot()->width() / 2;
    EXPECT_FALSE(HasCjk(trend->Plot()->ReadoutAt(middle)));
    trend->AddGap();
    EXPECT_EQ(trend->Plot()->ReadoutAt(trend->Plot()->width() - 2).section('\n', 1), "No reply");
}

// What a file dialog of the trend window shows and where it starts; it is answered with
// `answer` (a path to save to, or nothing to cancel).
struct FileDialogSeen {
    QString folder;
    QList<SeenText> texts;
};

FileDialogSeen AnswerFileDialog(const std::function<void()>& open, const QString& answer)
{
    FileDialogSeen seen;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer.stop();
        seen.folder = box->directory().absolutePath();
        seen.texts = VisibleTexts(box);
        if (answer.isEmpty()) {
            box->reject();
            return;
        }
        box->selectFile(answer);
        static_cast<QDialog*>(box)->accept(); // as the Save button does
    });
    timer.start(10);
    open();
    return seen;
}

// Qt's own file dialog in the window's language, starting in the user's documents and
// then where the last file went.
TEST_F(EnglishWindow, FileDialogsSpeakTheLanguageAndStartInTheDocumentsOrTheLastFolder)
{
    const TempDir home("dalvex-home");
    const QString documents = QString::fromStdString(home.Path()) + "/Documents";
    const QString elsewhere = QString::fromStdString(home.Path()) + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(documents) && QDir().mkpath(elsewhere));
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.Path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");

    Click(IDC_WAVEFORM);
    auto* exportCsv = dlg->Waveform()->findChild<QPushButton*>("exportCsvButton");
    const FileDialogSeen first = AnswerFileDialog([&] { exportCsv->click(); }, elsewhere + "/trend.csv");
    EXPECT_EQ(first.folder, documents);
    EXPECT_EQ(ChineseLeft(first.texts), QList<SeenText>());
    EXPECT_TRUE(std::filesystem::exists((elsewhere + "/trend.csv").toStdString()));
    const FileDialogSeen second = AnswerFileDialog([&] { exportCsv->click(); }, QString());
    EXPECT_EQ(second.folder, elsewhere);

    // Chinese now: Qt's own words too.
    Pick("中文");
    const FileDialogSeen chinese = AnswerFileDialog([&] { exportCsv->click(); }, QString());
    EXPECT_TRUE(std::any_of(chinese.texts.begin(), chinese.texts.end(),
                            [](const SeenText& t) { return t.text == "查找范围："; }));
    ::setenv("HOME", oldHome.c_str(), 1);
}

// Switching at run time gives exactly the windows that starting in that language gives,
// and switching back gives the Chinese windows as they were.
TEST_F(PlainCWindow, MenuChoiceSwitchesEveryOpenWindowAndIsKept)
{
    CSearchDlg* search = OpenSearch();
    ASSERT_NE(search, nullptr);
    Click(IDC_WAVEFORM);
    CWaveformDlg* trend = dlg->Waveform();
    const QList<SeenText> chineseMain = VisibleTexts(dlg.get());
    const QList<SeenText> chineseSearch = VisibleTexts(search);
    const QList<SeenText> chineseTrend = VisibleTexts(trend);
    EXPECT_EQ(Text(IDC_OPEN_PORT), "打开串口");
    for (const auto* seen : {&chineseMain, &chineseSearch, &chineseTrend})
        EXPECT_GT(ChineseIn(*seen).size(), 3); // the walk reads what a user reads

    Pick("English");
    EXPECT_EQ(LanguageSwitch::Current(), Language::English);
    EXPECT_EQ(FileText(settingsPath), "language=en\n");
    EXPECT_TRUE(Menu()->actions()[1]->isChecked());
    const QList<SeenText> switchedMain = VisibleTexts(dlg.get());
    const QList<SeenText> switchedSearch = VisibleTexts(search);
    const QList<SeenText> switchedTrend = VisibleTexts(trend);
    EXPECT_EQ(Text(IDC_OPEN_PORT), "Open port");
    {
        // A window opened in English now, in the same state.
        CDalvexDlg fresh;
        ASSERT_TRUE(fresh.Create());
        fresh.findChild<QComboBox*>(QString::number(IDC_PORT))->setEditText("ttyDalvexTyped");
        EXPECT_EQ(switchedMain, VisibleTexts(&fresh));
        CSearchDlg freshSearch;
        freshSearch.SetPort("ttyDalvexTyped", 0, 0, 1);
        EXPECT_EQ(switchedSearch, VisibleTexts(&freshSearch));
        CWaveformDlg freshTrend;
        EXPECT_EQ(switchedTrend, VisibleTexts(&freshTrend));
    }

    Pick("中文");
    EXPECT_EQ(FileText(settingsPath), "language=zh\n");
    EXPECT_EQ(VisibleTexts(dlg.get()), chineseMain);
    EXPECT_EQ(VisibleTexts(search), chineseSearch);
    EXPECT_EQ(VisibleTexts(trend), chineseTrend);

    // Following the system again: C reads Chinese.
    Pick("跟随系统");
    EXPECT_EQ(FileText(settingsPath), "language=system\n");
    EXPECT_EQ(LanguageSwitch::Current(), Language::Chinese);
    EXPECT_TRUE(Menu()->actions().last()->isChecked());
}

TEST_F(PlainCWindow, SavedChoiceOverridesTheLocaleAtStart)
{
    Pick("English");
    LanguageSwitch::Apply(Language::Chinese); // as at the next start, before reading it
    EXPECT_EQ(LanguageSwitch::Start(), Language::English);
    ::setenv("LANG", "en_US.UTF-8", 1);
    Pick("中文");
    EXPECT_EQ(LanguageSwitch::Start(), Language::Chinese);
}

} // namespace
