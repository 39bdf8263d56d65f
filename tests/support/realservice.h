#pragma once

#include "fakehome.h"

#include <filesystem>
#include <optional>

// The Tovask service of service/, for an end-to-end run that talks to it instead of the
// fake: chosen by TOVASK_E2E_SERVICE, the folder of the service's Python environment (the
// one its own checks use), with the smallest speech model already prepared in the cache
// folder TOVASK_TEST_CACHE, so that every run shares one environment and one model.
class RealService final
{
public:
    // The service this run asks for; none when it runs against the fake.
    static std::optional<RealService> chosen();

    // Installs it in `home` as the installer lays it out: ~/.local/bin/tovask a link to the
    // environment's command, so that the worker modules run with the environment's own
    // `python`, and the service's settings naming the prepared model and English.
    void install(const FakeHome &home) const;
    // Ends the daemon that a command started for `home` and waits until it has; the
    // daemon leaves the session of the command that started it, so nothing else does.
    void stop(const FakeHome &home) const;
    // What the daemon of `home` logged, for the message of a failed test.
    static std::string log(const FakeHome &home);

private:
    RealService(std::filesystem::path environment, std::filesystem::path model);

    std::filesystem::path m_environment;
    std::filesystem::path m_model;
};
