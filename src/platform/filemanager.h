#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

// Shows a file selected in the desktop's file manager.
namespace FileManager {

enum class Outcome {
    shown, // the file manager took it
    folderOpened, // no file manager offers it; the folder that holds the file was opened
    failed, // neither worked
    noAnswer, // the file manager did not answer by the deadline; it may still show it
};

// Long enough for the bus to start a file manager that is not running yet.
inline constexpr std::chrono::milliseconds answerLimit{25'000};

// Asks org.freedesktop.FileManager1.ShowItems without waiting. Only an error reply (no
// program owns or provides the name, or it refused) or no session bus opens the folder
// instead: a file manager that is slow to answer is never second-guessed with a second
// window. `done` runs on the main thread with how it went, unless `context` has gone.
void reveal(const QString &path, QObject *context, std::function<void(Outcome)> done,
            std::chrono::milliseconds deadline = answerLimit);

} // namespace FileManager
