#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <thread>

namespace {

// Clicks `button` on the message box as soon as it is up, and notes its text.
void AnswerNextBox(QMessageBox::StandardButton button, QString* text, QMessageBox::Icon* icon)
{
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return AnswerNextBox(button, text, icon);
        *text = box->windowTitle() + "|" + box->text();
        *icon = box->icon();
        box->button(button)->click();
    });
}

TEST(QtMessageBox, ShowsTheTextsAndAnswersWithTheButtonClicked)
{
    int argc = 1;
    char name[] = "msgbox";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    struct Case {
        UINT type;
        QMessageBox::StandardButton click;
        int answer;
        QMessageBox::Icon icon;
    };
    for (Case c : {Case{MB_YESNO | MB_ICONQUESTION, QMessageBox::No, IDNO, QMessageBox::Question},
                   Case{MB_OKCANCEL | MB_ICONSTOP, QMessageBox::Cancel, IDCANCEL, QMessageBox::Critical},
                   Case{MB_OK, QMessageBox::Ok, IDOK, QMessageBox::NoIcon},
                   Case{MB_RETRYCANCEL | MB_ICONWARNING, QMessageBox::Retry, IDRETRY, QMessageBox::Warning}}) {
        QString text;
        QMessageBox::Icon icon{};
        AnswerNextBox(c.click, &text, &icon);
        EXPECT_EQ(MessageBox(nullptr, "Channel locked", "TV", c.type), c.answer);
        EXPECT_EQ(text, "TV|Channel locked");
        EXPECT_EQ(icon, c.icon);
    }

    // Off the UI thread no widget may open: the box goes to stderr.
    int answer = 0;
    testing::internal::CaptureStderr();
    std::thread([&] { answer = MessageBox(nullptr, "From a worker", "TV", MB_YESNO | MB_DEFBUTTON2); }).join();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("From a worker"), std::string::npos);
    EXPECT_EQ(answer, IDNO);
}

}  // namespace
