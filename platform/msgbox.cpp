/*
 * Routes each MessageBox call to an installed handler, or to a default that tries the GUI box and
 * then falls back to stderr. The handler is copied out under its mutex and called after the lock
 * is dropped. MessageBoxRecorder is built on the same hook: its constructor installs a handler
 * that stores calls and returns a preset answer, and its destructor clears it.
 */
#include "platform/msgbox.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace quil {
namespace {

std::mutex g_handlerMutex;
MessageBoxHandler g_handler;
std::atomic<GuiMessageBox> g_guiBox{nullptr};

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard lock(g_handlerMutex);
    g_handler = std::move(handler);
}

void SetGuiMessageBox(GuiMessageBox box) { g_guiBox.store(box); }

int DefaultButtonAnswer(UINT type)
{
    // Rows follow the MB_ set values 0 to 5, columns the default button. Sets with fewer than
    // three buttons repeat their last one.
    static constexpr int kButtons[][3] = {
        {IDOK, IDOK, IDOK},             // MB_OK
        {IDOK, IDCANCEL, IDCANCEL},     // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},   // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},        // MB_YESNOCANCEL
        {IDYES, IDNO, IDNO},            // MB_YESNO
        {IDRETRY, IDCANCEL, IDCANCEL},  // MB_RETRYCANCEL
    };
    UINT set = type & MB_TYPEMASK;
    if (set > MB_RETRYCANCEL) set = MB_OK;
    // MB_YESNO | MB_DEFBUTTON2 is 0x104: set 4, column 1, so IDNO.
    UINT def = (type & MB_DEFMASK) >> 8;
    if (def > 2) def = 0;
    return kButtons[set][def];
}

int DefaultMessageBox(const MessageBoxCall& call)
{
    if (GuiMessageBox gui = g_guiBox.load()) {
        bool shown = false;
        int answer = gui(call, &shown);
        // An answer counts only if the box was really shown; otherwise the text goes to stderr.
        if (shown) return answer;
    }
    std::fprintf(stderr, "%s: %s\n", call.caption.c_str(), call.text.c_str());
    return DefaultButtonAnswer(call.type);
}

// Shared with the handler's lambda, so a call still running on a copied handler keeps valid state
// after the recorder is gone.
struct MessageBoxRecorder::State {
    mutable std::mutex mutex;
    int answer = IDOK;
    std::vector<MessageBoxCall> calls;
};

MessageBoxRecorder::MessageBoxRecorder(int answer) : m_state(std::make_shared<State>())
{
    m_state->answer = answer;
    SetMessageBoxHandler([state = m_state](const MessageBoxCall& call) {
        std::lock_guard lock(state->mutex);
        state->calls.push_back(call);
        return state->answer;
    });
}

// Restores the default, not a handler installed earlier.
MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHandler({}); }

void MessageBoxRecorder::SetAnswer(int answer)
{
    std::lock_guard lock(m_state->mutex);
    m_state->answer = answer;
}

std::vector<MessageBoxCall> MessageBoxRecorder::Calls() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->calls;
}

std::vector<std::string> MessageBoxRecorder::Texts() const
{
    std::lock_guard lock(m_state->mutex);
    std::vector<std::string> texts;
    for (const auto& c : m_state->calls) texts.push_back(c.text);
    return texts;
}

}  // namespace quil

int MessageBox(void*, const char* text, const char* caption, UINT type)
{
    quil::MessageBoxCall call{text ? text : "", caption ? caption : "Error", type};
    quil::MessageBoxHandler handler;
    {
        std::lock_guard lock(quil::g_handlerMutex);
        handler = quil::g_handler;
    }
    // The handler runs unlocked: a box may open another box.
    return handler ? handler(call) : quil::DefaultMessageBox(call);
}
