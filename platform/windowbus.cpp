/*
 * Keeps a table of this program's windows and gives each one an endpoint that is called directly,
 * through Qt's event queue, or over D-Bus. A handle with a local id goes through the table; one
 * with a bus name becomes a Post or Send method call to the program that owns the name. All these
 * routes end in Endpoint::Dispatch, which runs the window's handler. The table and each endpoint
 * have their own mutex, and neither is held while a handler runs, so a handler may find, send to
 * or close windows.
 */
#include "platform/windowbus.h"

#include "platform/logging.h"
#include "platform/windowbus_endpoint.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

namespace quil {

namespace {

// Must equal the "D-Bus Interface" class info of Endpoint: the exported slots appear under that
// name, and calls are addressed to it.
constexpr char kInterface[] = "org.quiltv.Window";
constexpr char kObjectPath[] = "/window";
// The W_ lets a title begin with a digit, which an element of a bus name may not: "2K" gives W_2K.
constexpr char kBusPrefix[] = "org.quiltv.Window.W_";

// ASCII only and independent of the locale; other bytes pass through unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Stricter than the bus name: "A-B" and "A.B" are different titles here, though both give W_A_B on
// the bus.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// The window bus's log: QT_LOGGING_RULES="quil.windowbus=true".
QUIL_LOGGING_CATEGORY(lcWindowBus, "quil.windowbus")

bool HaveApplication()
{
    if (QCoreApplication::instance()) return true;
    std::fprintf(stderr, "quiltv: the window bus needs a QCoreApplication\n");
    return false;
}

struct LocalWindow {
    std::string title;
    // Turns null by itself when the endpoint is deleted.
    QPointer<windowbus::Endpoint> endpoint;
};

// The windows of this program, by id; registration order decides between
// two windows of the same title.
class LocalWindows {
public:
    // Ids start at 1, which leaves 0 free to mean "no window", and are not reused, so an old
    // handle cannot name a newer window.
    std::uint64_t Add(const std::string& title, windowbus::Endpoint* endpoint)
    {
        std::lock_guard lock(m_mutex);
        std::uint64_t id = ++m_nextId;
        m_windows[id] = {title, endpoint};
        return id;
    }
    void Remove(std::uint64_t id)
    {
        std::lock_guard lock(m_mutex);
        m_windows.erase(id);
    }
    std::uint64_t Find(std::string_view title)
    {
        std::lock_guard lock(m_mutex);
        // The map runs by ascending id, so the window registered first wins.
        for (const auto& [id, w] : m_windows)
            if (EqualsNoCase(w.title, title)) return id;
        return 0;
    }
    // Hands out a copy made under the lock. The caller then runs the handler without the lock,
    // which matters because closing a window calls Remove, and std::mutex is not recursive.
    QPointer<windowbus::Endpoint> Endpoint(std::uint64_t id)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_windows.find(id);
        return it == m_windows.end() ? nullptr : it->second.endpoint;
    }

private:
    std::mutex m_mutex;
    std::uint64_t m_nextId = 0;
    std::map<std::uint64_t, LocalWindow> m_windows;
};

LocalWindows& Locals()
{
    static LocalWindows windows;
    return windows;
}

// Asks the bus daemon and waits for its answer. No connection or a failed query counts as no
// owner.
bool BusNameHasOwner(const QDBusConnection& bus, const std::string& name)
{
    if (!bus.isConnected() || !bus.interface()) return false;
    QDBusReply<bool> reply = bus.interface()->isServiceRegistered(QString::fromStdString(name));
    return reply.isValid() && reply.value();
}

QDBusMessage MethodCall(const std::string& busName, const char* method, UINT msg, WPARAM wParam, LPARAM lParam)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromStdString(busName), kObjectPath, kInterface, method);
    // The casts fix the D-Bus types of the arguments; they must match the parameters of Endpoint's
    // slots, or the call finds no method.
    call << static_cast<uint>(msg) << static_cast<qulonglong>(wParam) << static_cast<qlonglong>(lParam);
    // A missing window is an error to report, not a service for the bus to launch.
    call.setAutoStartService(false);
    return call;
}

// Ties a table entry, a bus connection and an endpoint to one object's life. The table entry is
// made first, so the window works within the program whatever the bus answers.
class BusWindow : public RegisteredWindow {
public:
    BusWindow(std::string title, WindowHandler handler)
        : m_title(std::move(title)), m_endpoint(new windowbus::Endpoint(std::move(handler)))
    {
        m_id = Locals().Add(m_title, m_endpoint);
        // connectToBus returns the existing connection for a name already in use, so every window
        // needs a new one.
        static std::atomic<int> counter{0};
        m_connectionName = QStringLiteral("quil-window-%1").arg(++counter);
        // Each window has its own connection: one connection can hold only
        // one object at /window.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
        if (!bus.isConnected() || !bus.interface()) {
            qCInfo(lcWindowBus).noquote()
                << "window" << QString::fromStdString(m_title)
                << "is reachable in this program only: no session bus:" << bus.lastError().message();
            m_state = BusNameState::NoBus;
            return;
        }
        // The object is in place before the name is claimed, so a program that sees the name can
        // call it at once.
        bus.registerObject(kObjectPath, m_endpoint, QDBusConnection::ExportAllSlots);
        // Without queueing, a taken name is refused now instead of being granted later; without
        // replacement, a later program cannot take it over.
        QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
            QString::fromStdString(WindowBusName(m_title)), QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
        m_state = (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
                      ? BusNameState::Owned
                      : BusNameState::TakenByOther;
        if (m_state == BusNameState::Owned)
            qCDebug(lcWindowBus).noquote() << "window" << QString::fromStdString(m_title) << "is on the bus";
        else
            qCInfo(lcWindowBus).noquote()
                << "window" << QString::fromStdString(m_title) << "is not on the bus: another program holds"
                << QString::fromStdString(WindowBusName(m_title));
    }

    ~BusWindow() override
    {
        // Order matters: first lookups stop finding the window, then messages already queued lose
        // their handler, then closing the connection gives up the bus name.
        Locals().Remove(m_id);
        m_endpoint->Disable();
        QDBusConnection::disconnectFromBus(m_connectionName);
        // The endpoint may be inside its own handler right now (a window
        // closing on a message): it goes once control is back in its loop.
        m_endpoint->deleteLater();
    }

    const std::string& Title() const override { return m_title; }
    // The bus name is left empty even when owned, so this equals the handle a local FindWindow
    // returns.
    WindowHandle Handle() const override { return WindowHandle{m_id, {}}; }
    BusNameState BusState() const override { return m_state; }

private:
    std::string m_title;
    // Has no parent; the destructor releases it through deleteLater.
    windowbus::Endpoint* m_endpoint;
    std::uint64_t m_id = 0;
    QString m_connectionName;
    BusNameState m_state = BusNameState::NoBus;
};

}  // namespace

namespace windowbus {

Endpoint::Endpoint(Handler handler) : m_handler(std::make_shared<Handler>(std::move(handler))) {}

// Only the pointer copy happens under the lock. A handler that closes its window gets back to
// Disable, which takes the same mutex and would deadlock if it were still held.
LRESULT Endpoint::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<Handler> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_handler;
    }
    // The copy keeps the handler alive even if it unregisters its window.
    return (handler && *handler) ? (*handler)(msg, wParam, lParam) : 0;
}

void Endpoint::Disable()
{
    std::lock_guard lock(m_mutex);
    // Drops this reference only; a Dispatch in progress finishes on its own copy.
    m_handler.reset();
}

void Endpoint::Post(uint msg, qulonglong wParam, qlonglong lParam) { Dispatch(msg, wParam, lParam); }

// The return value becomes the D-Bus reply, while Post discards the handler's result.
qlonglong Endpoint::Send(uint msg, qulonglong wParam, qlonglong lParam) { return Dispatch(msg, wParam, lParam); }

}  // namespace windowbus

// Works byte by byte, so a two-byte UTF-8 letter gives two underscores. Different titles can share
// a name: those that differ only in punctuation, or only after the first 235 bytes, which is what
// fits behind the 20-character prefix.
std::string WindowBusName(std::string_view title)
{
    std::string name = kBusPrefix;
    for (char c : title) {
        char u = Upper(c);
        name.push_back(((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) ? u : '_');
    }
    // A bus name holds at most 255 characters.
    if (name.size() > 255) name.resize(255);
    return name;
}

std::unique_ptr<RegisteredWindow> RegisterWindow(std::string_view title, WindowHandler handler)
{
    if (!HaveApplication()) return nullptr;
    return std::make_unique<BusWindow>(std::string(title), std::move(handler));
}

WindowHandle FindWindow(std::string_view title)
{
    // A local match needs neither the bus nor an application object.
    if (std::uint64_t id = Locals().Find(title)) return WindowHandle{id, {}};
    if (!HaveApplication()) return {};
    std::string name = WindowBusName(title);
    // The handle stores the name, not its present owner: if another program takes the name later,
    // the handle reaches that one.
    if (BusNameHasOwner(QDBusConnection::sessionBus(), name)) return WindowHandle{0, name};
    return {};
}

WindowHandle FindWindow(const char*, const char* windowName)
{
    // A string_view must not be built from a null pointer.
    if (!windowName) return {};
    return FindWindow(std::string_view(windowName));
}

bool IsWindow(const WindowHandle& window)
{
    // True only for this moment; the window may close before the caller acts on it.
    if (window.IsLocal()) return Locals().Endpoint(window.localId) != nullptr;
    if (window.busName.empty() || !HaveApplication()) return false;
    return BusNameHasOwner(QDBusConnection::sessionBus(), window.busName);
}

BOOL PostMessage(const WindowHandle& window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (window.IsLocal()) {
        // Queued even when the caller is on the window's own thread, so the handler never runs
        // inside PostMessage. TRUE means queued, not handled.
        QPointer<windowbus::Endpoint> endpoint = Locals().Endpoint(window.localId);
        if (!endpoint) return FALSE;
        // Queued on the endpoint: dropped if the window goes first.
        bool ok = QMetaObject::invokeMethod(
            endpoint, [endpoint, msg, wParam, lParam] { endpoint->Dispatch(msg, wParam, lParam); },
            Qt::QueuedConnection);
        return ok ? TRUE : FALSE;
    }
    if (window.busName.empty() || !HaveApplication()) return FALSE;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A post gets no reply, so a missing receiver would go unnoticed after send(); the owner is
    // checked first for that reason.
    if (!BusNameHasOwner(bus, window.busName)) {
        qCDebug(lcWindowBus).noquote() << "message" << Qt::hex << msg << "not posted: no program holds"
                                       << QString::fromStdString(window.busName);
        return FALSE;
    }
    // send() expects no reply, so the receiver answers nothing.
    QDBusMessage call = MethodCall(window.busName, "Post", msg, wParam, lParam);
    return bus.send(call) ? TRUE : FALSE;
}

// An empty result means no answer, which keeps it apart from a handler that returned 0.
std::optional<LRESULT> SendMessage(const WindowHandle& window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (window.IsLocal()) {
        QPointer<windowbus::Endpoint> endpoint = Locals().Endpoint(window.localId);
        if (!endpoint) return std::nullopt;
        // A blocking queued call to the current thread would wait for itself, so the handler is
        // called directly.
        if (endpoint->thread() == QThread::currentThread()) return endpoint->Dispatch(msg, wParam, lParam);
        LRESULT result = 0;
        // Capturing result by reference works because this call returns only after the lambda has
        // run.
        bool ok = QMetaObject::invokeMethod(
            endpoint, [&] { result = endpoint->Dispatch(msg, wParam, lParam); }, Qt::BlockingQueuedConnection);
        if (!ok) return std::nullopt;
        return result;
    }
    if (window.busName.empty() || !HaveApplication()) return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    // Running past the limit, 120000 ms or two minutes, arrives as an error reply and is handled
    // like a missing window below.
    QDBusPendingCall pending = bus.asyncCall(MethodCall(window.busName, "Send", msg, wParam, lParam), kSendTimeoutMs);
    if (!pending.isFinished()) {
        // A local loop, not a blocking call: calls that reach this program's
        // windows meanwhile (even from the receiver) are answered, so two
        // programs sending to each other never wait on each other forever.
        QDBusPendingCallWatcher watcher(pending);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        // The check avoids entering a loop whose quit signal has already passed. User input is
        // held back until the loop ends, so a click cannot start new work in the middle of a send.
        if (!watcher.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    QDBusPendingReply<qlonglong> reply = pending;
    // A reply that does not carry one 64-bit integer counts as an error too.
    if (reply.isError()) {
        qCInfo(lcWindowBus).noquote() << "message" << Qt::hex << msg << "sent to"
                                      << QString::fromStdString(window.busName)
                                      << "got no answer:" << reply.error().message();
        return std::nullopt;
    }
    return static_cast<LRESULT>(reply.value());
}

}  // namespace quil
