#include "testing/qt_app.h"

#include <QApplication>

#include <cerrno>

namespace quil::test {

void EnsureQApplication()
{
    if (QApplication::instance()) return;
    // QApplication keeps the references: both live as long as the program.
    static int argc = 1;
    static std::string name = program_invocation_short_name;
    static char* argv[] = {name.data(), nullptr};
    new QApplication(argc, argv);
}

WindowTest::WindowTest()
{
    SetMessageBoxHandler([this](const MessageBoxCall& call) {
        messages.push_back(call.text);
        return messageAnswer;
    });
}

// Members of the test itself are gone by now; a box shown while they went
// was still recorded.
WindowTest::~WindowTest() { SetMessageBoxHandler(nullptr); }

}  // namespace quil::test
