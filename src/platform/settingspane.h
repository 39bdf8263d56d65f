#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Opens the desktop's settings for one permission, named the way the setup window and
// the settings view name it ("Privacy_" + "Accessibility", "ListenEvent", "Microphone",
// "ScreenCapture"): the matching GNOME or KDE panel when that desktop's settings tool is
// installed. Without one, callers show the help on the permission instead.
namespace SettingsPane {

// The settings tool that opens one pane.
struct Target
{
    QString program; // absolute path of the tool
    QStringList arguments;

    bool operator==(const Target &) const = default;
};

// Looks a program name up on PATH; empty when it is not installed.
using Finder = std::function<QString(const QString &name)>;

// The help's section for a pane ("Privacy_Microphone" → "microphone"); empty for a
// name that is not one of the four.
QString anchor(const QString &pane);

// The tool `open(pane)` would start. `desktop` is XDG_CURRENT_DESKTOP (KDE's tool is
// preferred when it names KDE, GNOME's otherwise). None when neither desktop has a
// panel for it, neither tool is installed, or the name is not "Privacy_" + one of the four.
std::optional<Target> target(const QString &pane, const QString &desktop, const Finder &find);

// Starts the tool; returns false when there is none or it would not start.
bool open(const QString &pane);

} // namespace SettingsPane
