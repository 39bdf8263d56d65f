#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` to `path`, replacing any file there. Throws std::system_error with
// the system's own text when the file cannot be written.
void writeFile(const QString &path, const QByteArray &bytes);
