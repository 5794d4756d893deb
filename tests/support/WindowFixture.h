#pragma once
// The real main window offscreen, driven through its controls as a user would,
// with message boxes recorded instead of shown.

#include "app/CDalvexApp.h"
#include "app/CDalvexDlg.h"
#include "dialog/CDialogEx.h"
#include "dialog/CWnd.h"
#include "res/DialogTemplates.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A good reply of module 1: AI0..AI4 = 4, 20, 12.345, 4.024, 9.999; AI5..AI7 = 0.
inline const std::string kGoodReply =
    "01 04 20 40 80 00 00 41 A0 00 00 41 45 85 1F 40 80 C4 9C 41 1F FB E7 00*12 8E 31";
inline const QStringList kGoodValues = {"4", "20", "12.345", "4.024", "9.999", "0", "0", "0"};

template <class Dlg = CDalvexDlg>
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDialogEx::SetMessageBoxHook([this](const QString& text) { boxes << text; });
        CDialogEx::SetQuestionHook([this](const QString& text) {
            questions << text;
            return answer;
        });
        CDialogEx::SetChoiceHook([this](const QString& text, const QStringList& actions) {
            choices << text;
            offered = actions;
            return choice;
        });
        dlg = std::make_unique<Dlg>();
        ASSERT_TRUE(dlg->Create());
        dlg->show();
    }
    void TearDown() override
    {
        dlg.reset();
        CDialogEx::SetMessageBoxHook(nullptr);
        CDialogEx::SetQuestionHook(nullptr);
        CDialogEx::SetChoiceHook(nullptr);
        EXPECT_FALSE(g_bComOpen);
    }

    template <class T = QWidget>
    T* Item(int id) const
    {
        return dlg->template findChild<T*>(QString::number(id));
    }
    QComboBox* Combo(int id) const { return Item<QComboBox>(id); }
    QString Text(int id) const { return CWnd::WidgetText(Item(id)); }
    // AI0..AI7 as shown, in channel order.
    QStringList AI() const
    {
        QStringList values;
        for (int id : kChannelBoxIds)
            values << Text(id);
        return values;
    }
    void Click(int id) { QTest::mouseClick(Item<QAbstractButton>(id), Qt::LeftButton); }
    void Type(int comboId, const QString& text)
    {
        QLineEdit* edit = Combo(comboId)->lineEdit();
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, text);
    }
    void Choose(int comboId, int index) { Combo(comboId)->setCurrentIndex(index); }
    bool Open(const std::string& path)
    {
        Type(IDC_PORT, QString::fromStdString(path));
        Click(IDC_OPEN_PORT);
        return g_bComOpen;
    }
    // Hands received bytes to the window as the worker does, on the window's thread.
    void Deliver(const std::vector<std::uint8_t>& bytes)
    {
        dlg->OnLineEvent(LineReply{bytes, bytes, std::chrono::microseconds(1000)});
    }
    // The worker's notice of a frame written.
    void Sent(const std::vector<std::uint8_t>& bytes) { dlg->OnLineEvent(LineSent{bytes}); }

    // Every control lies inside the window and shows its whole text, whatever the
    // font and language.
    void ExpectControlsInsideAndTextsFit() const
    {
        const QRect client(QPoint(0, 0), dlg->size());
        for (QWidget* w : dlg->template findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (qobject_cast<QMenu*>(w) || w->isWindow())
                continue;
            SCOPED_TRACE(w->objectName().toStdString() + " " + CWnd::WidgetText(w).toStdString());
            EXPECT_TRUE(client.contains(w->geometry())) << w->geometry().x() << "," << w->geometry().y();
            if (auto* label = qobject_cast<QLabel*>(w); label && label->pixmap().isNull()) {
                EXPECT_LE(label->sizeHint().width(), label->width());
            }
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->width());
            }
        }
    }

    std::unique_ptr<Dlg> dlg;
    QStringList boxes;
    QStringList questions; // asked with Yes and No
    bool answer = false;   // what the user answers to them
    QStringList choices;   // warnings with actions and 取消
    QStringList offered;   // the last one's actions
    int choice = -1;       // the action chosen, -1 for 取消
};
