#include "settingspane.h"

#include <QProcess>
#include <QStandardPaths>

namespace SettingsPane {

namespace {

struct Pane
{
    const char16_t *name;
    const char16_t *anchor;
    const char16_t *gnome; // gnome-control-center panel, or none
    const char16_t *kde; // systemsettings module, or none
};

// Input Monitoring has no switch in either desktop: it is membership of the `input`
// group, so it always goes to the help page.
constexpr Pane panes[] = {
    {u"Privacy_Accessibility", u"accessibility", u"universal-access", u"kcm_access"},
    {u"Privacy_ListenEvent", u"input-monitoring", nullptr, nullptr},
    {u"Privacy_Microphone", u"microphone", u"sound", u"kcm_pulseaudio"},
    {u"Privacy_ScreenCapture", u"system-audio", u"sound", u"kcm_pulseaudio"},
};

const Pane *find(const QString &name)
{
    for (const Pane &pane : panes) {
        if (name == QString::fromUtf16(pane.name)) {
            return &pane;
        }
    }
    return nullptr;
}

std::optional<Target> tool(const Finder &finder, const QStringList &programs, const char16_t *module)
{
    if (module == nullptr) {
        return std::nullopt;
    }
    for (const QString &program : programs) {
        const QString path = finder(program);
        if (!path.isEmpty()) {
            return Target{path, {QString::fromUtf16(module)}};
        }
    }
    return std::nullopt;
}

} // namespace

QString anchor(const QString &pane)
{
    const Pane *entry = find(pane);
    return entry ? QString::fromUtf16(entry->anchor) : QString();
}

std::optional<Target> target(const QString &pane, const QString &desktop, const Finder &finder)
{
    const Pane *entry = find(pane);
    if (entry == nullptr) {
        return std::nullopt;
    }
    const QStringList gnome{QStringLiteral("gnome-control-center")};
    const QStringList kde{QStringLiteral("systemsettings"), QStringLiteral("systemsettings5")};
    const bool onKde = desktop.split(u':').contains(QStringLiteral("KDE"), Qt::CaseInsensitive);
    std::optional<Target> chosen = onKde ? tool(finder, kde, entry->kde) : tool(finder, gnome, entry->gnome);
    if (!chosen) {
        chosen = onKde ? tool(finder, gnome, entry->gnome) : tool(finder, kde, entry->kde);
    }
    return chosen;
}

bool open(const QString &pane)
{
    const auto chosen = target(pane, qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                               [](const QString &name) { return QStandardPaths::findExecutable(name); });
    return chosen && QProcess::startDetached(chosen->program, chosen->arguments);
}

} // namespace SettingsPane
