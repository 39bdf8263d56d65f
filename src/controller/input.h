#pragma once

#include "bridge/json.h"

#include <QList>
#include <QString>

#include <cstdint>

// A microphone the dictation shortcut can use; number -1 is the system default.
struct Input
{
    std::int64_t number = -1;
    QString name;

    static const Input system;

    // The microphones of a "live", "sources" reply, after the system default.
    static QList<Input> choices(const Json::Value &data);

    bool operator==(const Input &) const = default;
};

inline const Input Input::system{-1, QStringLiteral("System default")};
