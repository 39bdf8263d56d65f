#include "atspiaccessibility.h"

#include "accessibilitybus.h"
#include "accessibilityswitch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atspi/atspi.h>

#include <algorithm>
#include <deque>
#include <string_view>
#include <map>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Bounds on one look at the desktop, so that a huge or unresponsive tree cannot hold
// the accessibility thread, and the questions queued behind, for long.
constexpr int applicationLimit = 256;
constexpr int frameLimit = 64;
constexpr int searchLimit = 1000; // elements visited when searching a frame for the focus
constexpr int depthLimit = 48;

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

// The events whose listeners keep the library's cache of other applications' states
// current: focus changes, and windows becoming active or inactive.
constexpr const char *followed[] = {"object:state-changed:focused", "object:state-changed:active", "focus:",
                                    "window:activate", "window:deactivate"};

// How many changes of the active window and of each application's focus are remembered,
// for questions about a moment that has just passed.
constexpr std::size_t historyLimit = 32;

using Clock = std::chrono::steady_clock;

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
    explicit State(GMainContext *context) : context(context) {}
    ~State()
    {
        // Its watch runs before every wait of the loop, which outlives the state.
        if (watch != nullptr) {
            g_source_destroy(watch);
            g_source_unref(watch);
        }
        if (listener != nullptr) {
            for (const char *event : followed) {
                atspi_event_listener_deregister(listener, event, nullptr);
            }
            g_object_unref(listener);
        }
    }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    GMainContext *context;
    bool connected = false;
    AtspiEventListener *listener = nullptr;
    // Moves the library's new connections here before each wait (see prepare).
    GSource *watch = nullptr;
    Node desktop;
    // The applications seen in the last look at the desktop, by bus name.
    std::map<std::string, Node> applications;
    // The element each application last reported as focused, by bus name.
    std::map<std::string, Node> lastFocus;
    std::string lastFocusBus;

    // A change of where the keyboard is, as the desktop's events told it.
    struct Change
    {
        Clock::time_point at;
        Node source; // a window that became active, an element that took the focus; none: no window active
    };
    // Windows becoming active and inactive, newest last.
    std::deque<Change> activations;
    // Focus changes, by application's bus name, newest last.
    std::map<std::string, std::deque<Change>> focusChanges;

    static void remember(std::deque<Change> &changes, Change change)
    {
        changes.push_back(std::move(change));
        if (changes.size() > historyLimit) {
            changes.pop_front();
        }
    }
    // The newest change at or before `moment`.
    static const Change *asOf(const std::deque<Change> &changes, Clock::time_point moment)
    {
        const auto found = std::find_if(changes.rbegin(), changes.rend(),
                                        [moment](const Change &change) { return change.at <= moment; });
        return found == changes.rend() ? nullptr : &*found;
    }

    // The library opens a direct connection to each application it talks to and serves
    // it from the process's default context, which the application's main thread does not
    // run (its event loop goes without GLib). Moved here, its replies and events are
    // handled on this thread only.
    void adopt(AtspiAccessible *node) const
    {
        AtspiApplication *app = node != nullptr ? node->parent.app : nullptr;
        if (app != nullptr && app->bus != nullptr && app->bus != atspi_get_a11y_bus()) {
            atspi_dbus_connection_setup_with_g_main(app->bus, context);
        }
    }
    void adoptAll() const
    {
        if (!desktop || desktop->children == nullptr) {
            return;
        }
        for (guint i = 0; i < desktop->children->len; ++i) {
            adopt(static_cast<AtspiAccessible *>(g_ptr_array_index(desktop->children, i)));
        }
    }

    // Takes note of the event only: no call to another program is made from here.
    static void onEvent(AtspiEvent *event, void *data)
    {
        auto *state = static_cast<State *>(data);
        const std::string bus = event->source != nullptr ? busName(event->source) : std::string();
        if (event->type != nullptr && !bus.empty()) {
            state->adopt(event->source);
            const std::string_view type = event->type;
            const auto source = [event] { return Node(static_cast<AtspiAccessible *>(g_object_ref(event->source))); };
            const bool focus = type.starts_with("focus:") || (type.ends_with(":focused") && event->detail1 != 0);
            const bool activated = type.starts_with("window:activate") || (type.ends_with(":active") && event->detail1 != 0);
            const bool deactivated =
                type.starts_with("window:deactivate") || (type.ends_with(":active") && event->detail1 == 0);
            if (focus) {
                // Bounded: one entry per application, forgotten wholesale if it ever grows large.
                if (state->lastFocus.size() >= applicationLimit) {
                    state->lastFocus.clear();
                    state->focusChanges.clear();
                }
                state->lastFocus[bus] = source();
                state->lastFocusBus = bus;
                remember(state->focusChanges[bus], {Clock::now(), source()});
            } else if (activated) {
                remember(state->activations, {Clock::now(), source()});
            } else if (deactivated && !state->activations.empty() && state->activations.back().source &&
                       busName(state->activations.back().source.get()) == bus) {
                remember(state->activations, {Clock::now(), Node()});
            }
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }

    // Before every wait for a message: connections the library opened meanwhile move here.
    static gboolean prepare(GSource *source, gint *timeout)
    {
        *timeout = -1;
        static_cast<Watch *>(static_cast<void *>(source))->state->adoptAll();
        return FALSE;
    }
    struct Watch
    {
        GSource source;
        State *state;
    };

    // Connects to the accessibility bus and starts following focus events; false when the
    // bus cannot be reached.
    bool connect()
    {
        if (connected) {
            return true;
        }
        // atspi_init answers 1 when the library was already set up elsewhere in the process.
        if (atspi_init() > 1 || atspi_get_a11y_bus() == nullptr) {
            return false;
        }
        atspi_set_timeout(timeout, timeout);
        // The library attaches its bus to the default context on setup; it belongs here.
        atspi_set_main_context(context);
        desktop = Node(atspi_get_desktop(0));
        // Other applications' answers come from the library's cache, kept current by the
        // events it follows, so that a flood of them costs no round trips.
        if (desktop) {
            atspi_accessible_set_cache_mask(desktop.get(), ATSPI_CACHE_DEFAULT);
        }
        static GSourceFuncs funcs{&State::prepare, nullptr, nullptr, nullptr, nullptr, nullptr};
        watch = g_source_new(&funcs, sizeof(Watch));
        reinterpret_cast<Watch *>(watch)->state = this;
        g_source_attach(watch, context);
        adoptAll();
        listener = atspi_event_listener_new(&State::onEvent, this, nullptr);
        // Without focus events the bounded search still finds the focus, only more slowly.
        for (const char *event : followed) {
            atspi_event_listener_register(listener, event, nullptr);
        }
        connected = true;
        // Where the keyboard is as the events begin; they tell every change from here.
        if (const auto app = frontmost(static_cast<std::int64_t>(::getpid()))) {
            if (const auto found = applications.find(app->bus); found != applications.end()) {
                remember(activations, {Clock::now(), Node(static_cast<AtspiAccessible *>(g_object_ref(found->second.get())))});
            }
        }
        return true;
    }

    // Where the keyboard was at `moment`, from the events heard up to then: the window
    // then active and the element its application had focused. Asked just after the
    // moment (the popover taking the keyboard may already have been heard of), this is
    // what the desktop looked like before. Nothing heard yet: what is true now.
    std::optional<Focus> focusAt(Clock::time_point moment, std::int64_t self, const QElapsedTimer &asked)
    {
        if (!connect()) {
            return std::nullopt;
        }
        const Change *window = asOf(activations, moment);
        if (window == nullptr) {
            const auto app = frontmost(self);
            const auto element = app ? focused(*app, asked) : std::nullopt;
            return element ? std::optional<Focus>(Focus{*app, *element}) : std::nullopt;
        }
        Failure failure;
        const guint pid = window->source ? atspi_accessible_get_process_id(window->source.get(), failure.out()) : 0;
        if (!window->source || failure) {
            // No window active as far as the events tell, or its application has left: not
            // every toolkit reports its windows, so the desktop is asked as it is now.
            const auto app = frontmost(self);
            const auto element = app ? focused(*app, asked) : std::nullopt;
            return element ? std::optional<Focus>(Focus{*app, *element}) : std::nullopt;
        }
        const Application app{busName(window->source.get()), static_cast<std::int64_t>(pid)};
        if (app.pid == self) {
            return std::nullopt;
        }
        if (const auto changes = focusChanges.find(app.bus); changes != focusChanges.end()) {
            if (const Change *focus = asOf(changes->second, moment);
                focus != nullptr && !hasState(focus->source.get(), ATSPI_STATE_DEFUNCT)) {
                return Focus{app, {busName(focus->source.get()), objectPath(focus->source.get())}};
            }
        }
        // No focus change heard in that application: its active window is searched now.
        const auto element = focused(app, asked);
        return element ? std::optional<Focus>(Focus{app, *element}) : std::nullopt;
    }

    // The application's root, from the last look at the desktop or else from the
    // desktop's own list, which the library keeps as applications come and go.
    AtspiAccessible *application(const Application &app)
    {
        if (const auto found = applications.find(app.bus); found != applications.end()) {
            return found->second.get();
        }
        if (!desktop || desktop->children == nullptr) {
            return nullptr;
        }
        for (guint i = 0; i < desktop->children->len; ++i) {
            auto *root = static_cast<AtspiAccessible *>(g_ptr_array_index(desktop->children, i));
            if (root != nullptr && busName(root) == app.bus) {
                if (applications.size() >= applicationLimit) {
                    applications.clear();
                }
                return applications.emplace(app.bus, Node(static_cast<AtspiAccessible *>(g_object_ref(root))))
                    .first->second.get();
            }
        }
        return nullptr;
    }

    std::optional<Application> frontmost(std::int64_t self)
    {
        if (!connect() || !desktop) {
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
            adopt(app.get());
            Failure failure;
            const guint pid = atspi_accessible_get_process_id(app.get(), failure.out());
            const std::string bus = busName(app.get());
            if (failure || bus.empty()) {
                continue;
            }
            Application named{bus, static_cast<std::int64_t>(pid)};
            // This process is never asked over the bus: its answers come from the main thread.
            if (named.pid != self) {
                candidates.emplace_back(named, app.get());
            }
            seen[bus] = std::move(app);
        }
        applications = std::move(seen);
        // The application that reported the latest focus change is the likeliest one.
        std::stable_partition(candidates.begin(), candidates.end(),
                              [this](const auto &candidate) { return candidate.first.bus == lastFocusBus; });
        for (const auto &[named, app] : candidates) {
            if (active(named)) {
                return named;
            }
        }
        return std::nullopt;
    }

    bool running(const Application &app)
    {
        AtspiAccessible *node = application(app);
        if (node == nullptr) {
            return false;
        }
        // The bus daemon answers this one; it fails once the application has left the bus.
        Failure failure;
        const guint pid = atspi_accessible_get_process_id(node, failure.out());
        return !failure && static_cast<std::int64_t>(pid) == app.pid;
    }

    // From the library's cache, which the followed events keep current.
    bool active(const Application &app)
    {
        AtspiAccessible *node = application(app);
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

    std::optional<Element> focused(const Application &app, const QElapsedTimer &asked)
    {
        AtspiAccessible *node = application(app);
        if (node == nullptr) {
            return std::nullopt;
        }
        const auto named = [](AtspiAccessible *element) { return Element{busName(element), objectPath(element)}; };

        // The last focus event is trusted only while the element still says it has the
        // focus: that one state is read afresh, everything else may come from the cache.
        if (const auto last = lastFocus.find(app.bus); last != lastFocus.end()) {
            AtspiAccessible *element = last->second.get();
            atspi_accessible_clear_cache(element);
            if (hasState(element, ATSPI_STATE_FOCUSED) && !hasState(element, ATSPI_STATE_DEFUNCT)) {
                return named(element);
            }
        }

        // Otherwise search the active frame, depth first, visiting only what is showing,
        // for as long as the question may take.
        int visited = 0;
        const int frames = std::min(childCount(node), frameLimit);
        for (int i = 0; i < frames; ++i) {
            Node frame = child(node, i);
            if (!frame || !hasState(frame.get(), ATSPI_STATE_ACTIVE)) {
                continue;
            }
            std::vector<std::pair<Node, int>> pending;
            pending.emplace_back(std::move(frame), 0);
            while (!pending.empty() && visited < searchLimit && asked.elapsed() < deadline.count()) {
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
};

AtspiAccessibility::AtspiAccessibility() : m_state(std::make_unique<State>(m_loop.context()))
{
    // Its first question to the session bus goes out now, not when a capture needs the answer.
    if (onMainThread()) {
        m_switch = new AccessibilitySwitch(QDBusConnection::sessionBus(), QCoreApplication::instance());
        // Switched on while we run: the events are followed from then on, not from the
        // first capture, which would otherwise find the popover already holding the keyboard.
        QObject::connect(m_switch, &AccessibilitySwitch::heardSwitched, m_switch,
                         [loop = &m_loop, state = m_state.get()](bool on) {
                             if (on) {
                                 loop->post([state] { state->connect(); });
                             }
                         });
    }
    // Connected ahead, so that the first capture finds the events already followed.
    m_loop.post([state = m_state.get()] {
        if (AccessibilityBus::enabled()) {
            state->connect();
        }
    });
}

AtspiAccessibility::~AtspiAccessibility()
{
    // The state's library objects are released where they live; then the loop ends.
    m_loop.post([state = m_state.release()] { delete state; });
}

std::shared_ptr<Accessibility> Accessibility::system()
{
    static const std::shared_ptr<Accessibility> shared = std::make_shared<AtspiAccessibility>();
    return shared;
}

int AtspiAccessibility::heard(const QPointer<AccessibilitySwitch> &accessibilitySwitch)
{
    if (!accessibilitySwitch) {
        return -1;
    }
    const std::optional<bool> value = accessibilitySwitch->heard();
    return value ? static_cast<int>(*value) : -1;
}

bool AtspiAccessibility::enabled()
{
    int on = heard(m_switch);
    if (on < 0 && !onMainThread()) {
        // No answer heard yet: asked here, on a thread that may wait for it.
        on = AccessibilityBus::enabled() ? 1 : 0;
    }
    if (on != 1) {
        return false;
    }
    State *state = m_state.get();
    const auto connected = m_loop.ask<bool>([state] { return state->connect(); }, deadline);
    return connected.value_or(false);
}

std::optional<Accessibility::Application> AtspiAccessibility::frontmost()
{
    if (!enabled()) {
        return std::nullopt;
    }
    State *state = m_state.get();
    const auto self = static_cast<std::int64_t>(::getpid());
    return m_loop.ask<std::optional<Application>>([state, self] { return state->frontmost(self); }, deadline)
        .value_or(std::nullopt);
}

bool AtspiAccessibility::running(const Application &app)
{
    State *state = m_state.get();
    return m_loop.ask<bool>([state, app] { return state->running(app); }, deadline).value_or(false);
}

bool AtspiAccessibility::active(const Application &app)
{
    State *state = m_state.get();
    return m_loop.ask<bool>([state, app] { return state->active(app); }, deadline).value_or(false);
}

std::optional<Accessibility::Focus> AtspiAccessibility::focusAt(std::chrono::steady_clock::time_point moment)
{
    if (!enabled()) {
        return std::nullopt;
    }
    State *state = m_state.get();
    const auto self = static_cast<std::int64_t>(::getpid());
    QElapsedTimer asked;
    asked.start();
    return m_loop.ask<std::optional<Focus>>([state, moment, self, asked] { return state->focusAt(moment, self, asked); },
                                            deadline)
        .value_or(std::nullopt);
}

std::optional<Accessibility::Element> AtspiAccessibility::focused(const Application &app)
{
    State *state = m_state.get();
    QElapsedTimer asked;
    asked.start();
    return m_loop.ask<std::optional<Element>>([state, app, asked] { return state->focused(app, asked); }, deadline)
        .value_or(std::nullopt);
}
