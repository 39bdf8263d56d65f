#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Opens the desktop's settings for one permission, named the way the setup window and
// the settings view name it ("Privacy_" + "Accessibility", "ListenEvent", "Microphone",
// "ScreenCapture"): the matching GNOME or KDE panel when that desktop's settings tool is
// installed, else the section of docs/permissions.md that explains the permission.
namespace SettingsPane {

// What opening one pane does: start a settings tool, or open a help page.
struct Target
{
    QString program; // absolute path of the tool; empty for a help page
    QStringList arguments;
    QUrl page; // the help page when there is no tool

    bool operator==(const Target &) const = default;
};

// Looks a program name up on PATH; empty when it is not installed.
using Finder = std::function<QString(const QString &name)>;

// The help page's anchor for a pane ("Privacy_Microphone" → "microphone"); empty for a
// name that is not one of the four.
QString anchor(const QString &pane);

// What `open(pane)` would do. `desktop` is XDG_CURRENT_DESKTOP (KDE's tool is preferred
// when it names KDE, GNOME's otherwise); `help` is the help page without its anchor.
// No target for a name that is not "Privacy_" + one of the four.
std::optional<Target> target(const QString &pane, const QString &desktop, const Finder &find, const QUrl &help);

// The installed help page: share/doc/Tovask/permissions.md beside the executable's
// prefix, else the configured installation folder, else the source tree's copy.
QUrl helpPage();

// Opens the pane; returns false when nothing could be opened (unknown name included).
bool open(const QString &pane);

} // namespace SettingsPane
