#pragma once

#include "child.h"
#include "pulseserver.h"

#include <filesystem>
#include <memory>
#include <string>

// Writes `sentence` spoken by flite's voice slt to the WAV file `wav`. Throws
// std::runtime_error when flite fails or is not installed.
void speak(const std::string &sentence, const std::filesystem::path &wav);

// A microphone that says what the test tells it: a private PulseAudio server whose default
// source, `mic`, hears whatever is played on its sink `micsink`. Sentences are spoken by
// flite's voice slt and played there; silence plays meanwhile, as a sound card's clock runs.
class SpokenMicrophone final
{
public:
    // Empty when the sound server, flite or paplay is not installed.
    static std::unique_ptr<SpokenMicrophone> start();
    ~SpokenMicrophone();
    SpokenMicrophone(const SpokenMicrophone &) = delete;
    SpokenMicrophone &operator=(const SpokenMicrophone &) = delete;

    // What PULSE_SERVER is for a client of this microphone's server.
    std::string address() const;
    // Speaks `sentence` into the microphone; returns once it has been played. Throws
    // std::runtime_error when it could not be.
    void say(const std::string &sentence) const;

private:
    explicit SpokenMicrophone(std::unique_ptr<PulseServer> server);

    std::unique_ptr<PulseServer> m_server;
    std::unique_ptr<Child> m_silence;
};
