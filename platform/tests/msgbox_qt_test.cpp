#include "platform/msgbox.h"

#include "platform/logging.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>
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

// The boxes' QApplication for one test; QApplication keeps the references.
struct TestApplication {
    int argc = 1;
    char name[7] = "msgbox";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

TEST(QtMessageBox, ShowsTheTextsAndAnswersWithTheButtonClicked)
{
    TestApplication qt;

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

// A box the program closes (a dialog under it going away rejects it, a
// close of the window asks it to close) answers what changes nothing: Cancel
// where there is one, else No; never Yes, which would go on with the work the
// box warned about.
TEST(QtMessageBox, ClosedWithoutAButtonAnswersNoOrCancel)
{
    TestApplication qt;

    struct Case {
        UINT type;
        int answer;
    };
    for (bool reject : {true, false}) {
        for (Case c : {Case{MB_YESNO | MB_ICONQUESTION, IDNO}, Case{MB_OKCANCEL, IDCANCEL},
                       Case{MB_YESNOCANCEL, IDCANCEL}, Case{MB_RETRYCANCEL, IDCANCEL}, Case{MB_OK, IDOK}}) {
            std::function<void()> closeBox;
            closeBox = [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return QTimer::singleShot(0, closeBox);
                if (reject)
                    box->reject();
                else
                    box->done(0);
            };
            QTimer::singleShot(0, closeBox);
            EXPECT_EQ(MessageBox(nullptr, "Scan all channels?", "TV", c.type), c.answer)
                << "type " << c.type << (reject ? " rejected" : " ended");
        }
    }
}

// Every box a program shows also goes to its log category, switched on or
// not, and is shown all the same.
TEST(QtMessageBox, LoggedBoxesReachTheCategoryAndTheNextHandler)
{
    static const QLoggingCategory category("quil.msgboxtest", QtWarningMsg);
    static QStringList lines;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (context.category && QString(context.category) == "quil.msgboxtest") lines << text;
        });
    for (bool on : {false, true}) {
        QLoggingCategory::setFilterRules(on ? "quil.msgboxtest=true" : "");
        lines.clear();
        std::vector<std::string> shown;
        quil::SetMessageBoxHandler(quil::LoggedMessageBoxes(category, [&shown](const quil::MessageBoxCall& call) {
            shown.push_back(call.text);
            return IDNO;
        }));
        EXPECT_EQ(MessageBox(nullptr, "The box was removed.", "Trobel", MB_YESNO), IDNO);
        quil::SetMessageBoxHandler({});
        EXPECT_EQ(shown, std::vector<std::string>{"The box was removed."});
        if (on) {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_EQ(lines[0].toStdString(), "told the user: Trobel - The box was removed.");
        } else {
            EXPECT_TRUE(lines.isEmpty());
        }
    }
    QLoggingCategory::setFilterRules("");
    qInstallMessageHandler(previous);
}

}  // namespace
