#pragma once

#include <QString>

#include <chrono>

// What the sound server (PulseAudio, or PipeWire's pulse server) offers the two kinds of
// recording: a microphone is a capture source that is not a monitor; the computer's own
// sound is the monitor source of the default sink, when that sink is a real output and
// not the dummy "auto_null".
namespace SoundServer {

struct Reading
{
    bool reachable = false;
    bool capture = false;
    bool playback = false;

    bool operator==(const Reading &) const = default;
};

inline constexpr std::chrono::milliseconds timeout{1000};

// Connects (never starting a server), lists the sources and the default sink, and
// disconnects. `server` is a pulse server address; empty means the usual one
// (PULSE_SERVER, the client configuration, the user's runtime folder). Gives up after
// `limit`, reporting whatever was not yet confirmed as absent.
Reading probe(const QString &server = {}, std::chrono::milliseconds limit = timeout);

} // namespace SoundServer
