#pragma once

#include <QString>

// Shows a file selected in the desktop's file manager.
namespace FileManager {

// org.freedesktop.FileManager1.ShowItems when a file manager offers it, else the
// folder that holds the file is opened. Returns false when neither worked.
bool reveal(const QString &path);

} // namespace FileManager
