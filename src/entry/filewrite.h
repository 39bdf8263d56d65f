#pragma once

#include <QByteArray>

// Writes `bytes` to `path` (the file-system path's own bytes), replacing any file
// there. Throws std::system_error with the system's own text when the file cannot be
// written.
void writeFile(const QByteArray &path, const QByteArray &bytes);

// The path of the file `name` in the folder that holds `path`.
QByteArray beside(const QByteArray &path, const QByteArray &name);
