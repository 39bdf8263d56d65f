#include "atspiaccessibility.h"

#include "accessibilityswitch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include <atspi/atspi.h>

#include <algorithm>
#include <map>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Bounds on one look at the desktop, so that a huge or unresponsive tree cannot
// hold the main thread for long.
constexpr int applicationLimit = 256;
constexpr int frameLimit = 64;
constexpr int searchLimit = 1000; // elements visited when searching a frame for the focus
constexpr int depthLimit = 48;
constexpr qint64 searchMilliseconds = 1500;

struct Unref
{
    void operator()(gpointer object) const
    {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
using Node = std::unique_ptr<AtspiAccessible, Unref>;

// libatspi reports failures through GError; here a failure only means "not found".
class Failure final
{
public:
    Failure() = default;
    ~Failure() { reset(); }
    Failure(const Failure &) = delete;
    Failure &operator=(const Failure &) = delete;

    GError **out()
    {
        reset();
        return &m_error;
    }
    explicit operator bool() const { return m_error != nullptr; }

private:
    void reset()
    {
        if (m_error != nullptr) {
            g_error_free(m_error);
            m_error = nullptr;
        }
    }
    GError *m_error = nullptr;
};

bool onMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

std::string busName(AtspiAccessible *node)
{
    const AtspiObject &object = node->parent;
    return object.app != nullptr && object.app->bus_name != nullptr ? std::string(object.app->bus_name)
                                                                    : std::string();
}

std::string objectPath(AtspiAccessible *node)
{
    return node->parent.path != nullptr ? std::string(node->parent.path) : std::string();
}

bool hasState(AtspiAccessible *node, AtspiStateType state)
{
    AtspiStateSet *states = atspi_accessible_get_state_set(node);
    if (states == nullptr) {
        return false;
    }
    const bool result = atspi_state_set_contains(states, state) != FALSE;
    g_object_unref(states);
    return result;
}

int childCount(AtspiAccessible *node)
{
    Failure failure;
    const int count = atspi_accessible_get_child_count(node, failure.out());
    return failure ? 0 : count;
}

Node child(AtspiAccessible *node, int index)
{
    Failure failure;
    Node result(atspi_accessible_get_child_at_index(node, index, failure.out()));
    return failure ? Node() : std::move(result);
}

} // namespace

struct AtspiAccessibility::State
{
    bool connected = false;
    AtspiEventListener *listener = nullptr;
    // The applications seen in the last look at the desktop, by bus name.
    std::map<std::string, Node> applications;
    // The element each application last reported as focused, by bus name.
    std::map<std::string, Node> lastFocus;
    std::string lastFocusBus;
    // Lives as long as the application, which outlives this shared object's users.
    QPointer<AccessibilitySwitch> accessibilitySwitch;

    // The switch, watched from the main thread only.
    AccessibilitySwitch *watch()
    {
        if (!onMainThread()) {
            return nullptr;
        }
        if (!accessibilitySwitch) {
            accessibilitySwitch = new AccessibilitySwitch(QDBusConnection::sessionBus(), QCoreApplication::instance());
        }
        return accessibilitySwitch;
    }

    static void onFocus(AtspiEvent *event, void *data)
    {
        auto *state = static_cast<State *>(data);
        const bool gained = event->type != nullptr && g_str_has_prefix(event->type, "focus:")
                                ? true
                                : event->detail1 != 0;
        if (gained && event->source != nullptr) {
            const std::string bus = busName(event->source);
            if (!bus.empty()) {
                // Bounded: one entry per application, forgotten wholesale if it ever grows large.
                if (state->lastFocus.size() >= applicationLimit) {
                    state->lastFocus.clear();
                }
                state->lastFocus[bus] = Node(static_cast<AtspiAccessible *>(g_object_ref(event->source)));
                state->lastFocusBus = bus;
            }
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }

    AtspiAccessible *application(const Application &app) const
    {
        const auto found = applications.find(app.bus);
        return found == applications.end() ? nullptr : found->second.get();
    }
};

AtspiAccessibility::AtspiAccessibility() : m_state(std::make_unique<State>())
{
    // Its first question to the bus goes out now, not when a capture needs the answer.
    m_state->watch();
}

AtspiAccessibility::~AtspiAccessibility()
{
    if (m_state->listener != nullptr) {
        atspi_event_listener_deregister(m_state->listener, "object:state-changed:focused", nullptr);
        atspi_event_listener_deregister(m_state->listener, "focus:", nullptr);
        g_object_unref(m_state->listener);
    }
}

std::shared_ptr<Accessibility> Accessibility::system()
{
    static const std::shared_ptr<Accessibility> shared = std::make_shared<AtspiAccessibility>();
    return shared;
}

bool AtspiAccessibility::enabled()
{
    AccessibilitySwitch *accessibilitySwitch = m_state->watch();
    return accessibilitySwitch != nullptr && accessibilitySwitch->enabled();
}

bool AtspiAccessibility::connect()
{
    if (m_state->connected) {
        return true;
    }
    // atspi_init answers 1 when the library was already set up elsewhere in the process.
    if (atspi_init() > 1 || atspi_get_a11y_bus() == nullptr) {
        return false;
    }
    atspi_set_timeout(timeout, timeout);
    m_state->listener = atspi_event_listener_new(&State::onFocus, m_state.get(), nullptr);
    // Without focus events the bounded search still finds the focus, only more slowly.
    atspi_event_listener_register(m_state->listener, "object:state-changed:focused", nullptr);
    atspi_event_listener_register(m_state->listener, "focus:", nullptr);
    m_state->connected = true;
    return true;
}

std::optional<Accessibility::Application> AtspiAccessibility::frontmost()
{
    if (!onMainThread() || !enabled() || !connect()) {
        return std::nullopt;
    }
    Node desktop(atspi_get_desktop(0));
    if (!desktop) {
        return std::nullopt;
    }
    std::map<std::string, Node> seen;
    std::vector<std::pair<Application, AtspiAccessible *>> candidates;
    const int count = std::min(childCount(desktop.get()), applicationLimit);
    for (int i = 0; i < count; ++i) {
        Node app = child(desktop.get(), i);
        if (!app) {
            continue;
        }
        // Answers always come fresh from the application: a cached state could be stale.
        atspi_accessible_set_cache_mask(app.get(), ATSPI_CACHE_NONE);
        Failure failure;
        const guint pid = atspi_accessible_get_process_id(app.get(), failure.out());
        const std::string bus = busName(app.get());
        if (failure || bus.empty()) {
            continue;
        }
        Application named{bus, static_cast<std::int64_t>(pid)};
        // This process is never asked over the bus: the main thread would wait for its own answer.
        if (named.pid != static_cast<std::int64_t>(::getpid())) {
            candidates.emplace_back(named, app.get());
        }
        seen[bus] = std::move(app);
    }
    m_state->applications = std::move(seen);
    // The application that reported the latest focus change is the likeliest one.
    std::stable_partition(candidates.begin(), candidates.end(),
                          [this](const auto &candidate) { return candidate.first.bus == m_state->lastFocusBus; });
    for (const auto &[named, app] : candidates) {
        if (active(named)) {
            return named;
        }
    }
    return std::nullopt;
}

bool AtspiAccessibility::running(const Application &app)
{
    AtspiAccessible *node = onMainThread() ? m_state->application(app) : nullptr;
    if (node == nullptr) {
        return false;
    }
    // The bus daemon answers this one; it fails once the application has left the bus.
    Failure failure;
    const guint pid = atspi_accessible_get_process_id(node, failure.out());
    return !failure && static_cast<std::int64_t>(pid) == app.pid;
}

bool AtspiAccessibility::active(const Application &app)
{
    AtspiAccessible *node = onMainThread() ? m_state->application(app) : nullptr;
    if (node == nullptr) {
        return false;
    }
    const int frames = std::min(childCount(node), frameLimit);
    for (int i = 0; i < frames; ++i) {
        const Node frame = child(node, i);
        if (frame && hasState(frame.get(), ATSPI_STATE_ACTIVE)) {
            return true;
        }
    }
    return false;
}

std::optional<Accessibility::Element> AtspiAccessibility::focused(const Application &app)
{
    AtspiAccessible *node = onMainThread() ? m_state->application(app) : nullptr;
    if (node == nullptr) {
        return std::nullopt;
    }
    const auto named = [](AtspiAccessible *element) { return Element{busName(element), objectPath(element)}; };

    // The last focus event is trusted only while the element still says it has the focus.
    if (const auto last = m_state->lastFocus.find(app.bus); last != m_state->lastFocus.end()) {
        AtspiAccessible *element = last->second.get();
        if (hasState(element, ATSPI_STATE_FOCUSED) && !hasState(element, ATSPI_STATE_DEFUNCT)) {
            return named(element);
        }
    }

    // Otherwise search the active frame, depth first, visiting only what is showing.
    QElapsedTimer clock;
    clock.start();
    int visited = 0;
    const int frames = std::min(childCount(node), frameLimit);
    for (int i = 0; i < frames; ++i) {
        Node frame = child(node, i);
        if (!frame || !hasState(frame.get(), ATSPI_STATE_ACTIVE)) {
            continue;
        }
        std::vector<std::pair<Node, int>> pending;
        pending.emplace_back(std::move(frame), 0);
        while (!pending.empty() && visited < searchLimit && clock.elapsed() < searchMilliseconds) {
            auto [element, depth] = std::move(pending.back());
            pending.pop_back();
            ++visited;
            AtspiStateSet *states = atspi_accessible_get_state_set(element.get());
            if (states == nullptr) {
                continue;
            }
            const bool focus = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED) != FALSE;
            const bool showing = depth == 0 || atspi_state_set_contains(states, ATSPI_STATE_SHOWING) != FALSE;
            const bool manages = atspi_state_set_contains(states, ATSPI_STATE_MANAGES_DESCENDANTS) != FALSE;
            g_object_unref(states);
            if (focus) {
                return named(element.get());
            }
            if (!showing || manages || depth >= depthLimit) {
                continue;
            }
            const int children = std::min(childCount(element.get()), searchLimit - visited);
            // Pushed in reverse so that the first child is visited first.
            for (int c = children - 1; c >= 0; --c) {
                if (Node next = child(element.get(), c)) {
                    pending.emplace_back(std::move(next), depth + 1);
                }
            }
        }
        // Only one frame is active at a time.
        break;
    }
    return std::nullopt;
}
