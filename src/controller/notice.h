#pragma once

#include <QString>

#include <optional>

// Something the controller has to tell the user even when the panel is closed.
struct Notice
{
    enum class Kind {
        sessionEnded, // the live session stopped by itself: capture failed or was interrupted
        transcriptReady, // a session that ended has its transcript
        fileHanded, // a file went to the service for transcription
    };

    Kind kind = Kind::sessionEnded;
    // The session it is about, when the service named one.
    std::optional<QString> session;
    // The transcript's title when it is known; for fileHanded the file's name, without
    // its folder.
    QString name;

    bool operator==(const Notice &) const = default;
};
