#pragma once

#include <QString>

// Opening the application at login through an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/app.tovask.Tovask.desktop.
namespace LoginItem {

QString entryPath();
// The entry exists, is not Hidden=true and not X-GNOME-Autostart-enabled=false.
bool enabled();
// Writes the entry for `executable` (an absolute path); throws std::system_error.
void enable(const QString &executable);
// Removes the entry; a missing entry is fine. Throws std::system_error.
void disable();
// Opens the desktop's startup-applications tool, else the autostart folder.
void openSettings();

} // namespace LoginItem
