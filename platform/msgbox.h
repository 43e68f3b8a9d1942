// Message boxes go through one seam: programs call MessageBox as they always
// did, tests install a handler that reads the texts and picks the answer.
#pragma once

#include "platform/types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Button sets.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_TYPEMASK = 0xF;
// Icons.
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONSTOP = 0x10;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_ICONMASK = 0xF0;
// Default button.
inline constexpr UINT MB_DEFBUTTON1 = 0x0;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFMASK = 0xF00;
// Modality and placement (accepted; a Qt box is always application-modal).
inline constexpr UINT MB_APPLMODAL = 0x0;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr UINT MB_SETFOREGROUND = 0x10000;
inline constexpr UINT MB_TOPMOST = 0x40000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

namespace quil {

struct MessageBoxCall {
    std::string text;
    std::string caption;
    UINT type = MB_OK;
};

using MessageBoxHandler = std::function<int(const MessageBoxCall&)>;

// Replaces the handler; an empty one restores the default.
void SetMessageBoxHandler(MessageBoxHandler handler);

// The default: a Qt message box when the program runs a QApplication and
// links quil_platform_qt; otherwise the texts go to stderr and the answer is
// the box's default button, as if Enter had been pressed.
int DefaultMessageBox(const MessageBoxCall& call);

// The answer the box's default button gives (MB_DEFBUTTONn of its set).
int DefaultButtonAnswer(UINT type);

// Where quil_platform_qt plugs in its Qt box; not for program code.
using GuiMessageBox = int (*)(const MessageBoxCall& call, bool* shown);
void SetGuiMessageBox(GuiMessageBox box);

// Records every box shown while it lives and answers each with `answer`.
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(int answer = IDOK);
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void SetAnswer(int answer);
    std::vector<MessageBoxCall> Calls() const;
    std::vector<std::string> Texts() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace quil

// `owner` is accepted for the calling code's sake; the box is parented to the
// active window.
int MessageBox(void* owner, const char* text, const char* caption, UINT type);
