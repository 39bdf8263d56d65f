// Presses an application's buttons and waits for them through the accessibility bus, as
// assistive tools do: no screen positions, so the check holds whatever the layout.
//
// Usage: tovask-e2e-buttons <application> <seconds> step...
//   press:<name>  waits for a showing button called <name> and presses it
//   wait:<name>   waits for a showing button called <name>
// Each step waits up to <seconds>. Exits 0 when every step happened, 1 otherwise.
#include <atspi/atspi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string text(gchar *owned)
{
    std::string result = owned ? owned : "";
    g_free(owned);
    return result;
}

bool showing(AtspiAccessible *node)
{
    AtspiStateSet *states = atspi_accessible_get_state_set(node);
    const bool shown = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states) {
        g_object_unref(states);
    }
    return shown;
}

// The first showing push button called `name` under `node`, with a reference, or null.
AtspiAccessible *button(AtspiAccessible *node, const std::string &name, int depth = 0)
{
    if (depth > 40) {
        return nullptr;
    }
    if (atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_PUSH_BUTTON &&
        text(atspi_accessible_get_name(node, nullptr)) == name && showing(node)) {
        return static_cast<AtspiAccessible *>(g_object_ref(node));
    }
    const gint count = atspi_accessible_get_child_count(node, nullptr);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (child == nullptr) {
            continue;
        }
        AtspiAccessible *found = button(child, name, depth + 1);
        g_object_unref(child);
        if (found) {
            return found;
        }
    }
    return nullptr;
}

AtspiAccessible *find(const std::string &application, const std::string &name)
{
    AtspiAccessible *desktop = atspi_get_desktop(0);
    AtspiAccessible *found = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < count && !found; ++i) {
        AtspiAccessible *app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app == nullptr) {
            continue;
        }
        // Names and states change as the application runs: always ask afresh.
        atspi_accessible_clear_cache(app);
        if (text(atspi_accessible_get_name(app, nullptr)) == application) {
            found = button(app, name);
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

bool press(AtspiAccessible *node)
{
    AtspiAction *action = atspi_accessible_get_action_iface(node);
    if (action == nullptr) {
        return false;
    }
    GError *error = nullptr;
    const bool done = atspi_action_do_action(action, 0, &error);
    if (error) {
        std::fprintf(stderr, "pressing failed: %s\n", error->message);
        g_error_free(error);
    }
    g_object_unref(action);
    return done;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <application> <seconds> press:<name>|wait:<name>...\n", argv[0]);
        return 2;
    }
    if (atspi_init() > 1) {
        std::fprintf(stderr, "no accessibility bus\n");
        return 1;
    }
    const std::string application = argv[1];
    const auto limit = std::chrono::seconds(std::atoi(argv[2]));
    for (int i = 3; i < argc; ++i) {
        const std::string step = argv[i];
        const bool pressing = step.rfind("press:", 0) == 0;
        if (!pressing && step.rfind("wait:", 0) != 0) {
            std::fprintf(stderr, "unknown step %s\n", step.c_str());
            return 2;
        }
        const std::string name = step.substr(step.find(':') + 1);
        const auto end = std::chrono::steady_clock::now() + limit;
        AtspiAccessible *found = nullptr;
        while (!(found = find(application, name)) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        if (found == nullptr) {
            std::fprintf(stderr, "no showing button \"%s\" in %s after %s seconds\n", name.c_str(),
                         application.c_str(), argv[2]);
            return 1;
        }
        const bool ok = !pressing || press(found);
        g_object_unref(found);
        if (!ok) {
            std::fprintf(stderr, "could not press \"%s\"\n", name.c_str());
            return 1;
        }
        std::printf("%s\n", step.c_str());
        std::fflush(stdout);
    }
    return 0;
}
