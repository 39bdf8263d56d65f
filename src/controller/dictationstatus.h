#pragma once

#include "bridge/json.h"
#include "input.h"

#include <QString>

#include <optional>

// What a dictation status from the service means for the controller: the shortcut
// listener, the dictation under way, the shortcut's configuration and whether it is
// one this application writes, a missing permission, and the one-line status.
struct DictationStatus
{
    struct Settings
    {
        bool toggle = false;
        bool liveTyping = false;
        bool eitherOption = false;
        Input mic = Input::system;
    };

    bool listening = false;
    bool enabled = false;
    bool dictating = false;
    std::optional<QString> last;
    // Absent when the status carries no configuration: the switches keep their values.
    std::optional<Settings> settings;
    bool custom = false;
    bool needsAccess = false;
    QString status;

    // `kept` holds the current switches, used when the status has no configuration.
    static DictationStatus read(const Json::Value &status, const Settings &kept);
};
