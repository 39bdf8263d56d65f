// Entry point of every test program: a QApplication (offscreen in tests) so that
// widgets, the clipboard and queued results from background work are available.
//
// Before anything starts, the program is cut off from the desktop of whoever runs it:
// a home, configuration, cache and runtime folder of its own, no display, no session
// bus and no sound server, so that a test neither reads nor changes the developer's
// files and services and behaves the same on a bare build machine. Tests that need one
// of these start their own (FakeHome, PulseServer, a private bus), and a program run by
// tests/e2e/session.sh keeps the private session that script made for it.
#include "platform/glibfreeloop.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::filesystem::path isolate()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tovask-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "no temporary folder for the tests");
    }
    const std::filesystem::path folder = pattern;
    for (const char *name : {"home", "home/.config", "home/.cache", "run"}) {
        std::filesystem::create_directories(folder / name);
    }
    std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "home/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder / "home/.cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "home/.local/share").c_str(), 1);
    if (std::getenv("SESSION_DIR") == nullptr) {
        ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                                 "AT_SPI_BUS_ADDRESS"}) {
            ::unsetenv(name);
        }
        // Named outright, so that no configuration file or autostart finds a real server.
        ::setenv("PULSE_SERVER", ("unix:" + (folder / "run/no-sound-server").string()).c_str(), 1);
    }
    return folder;
}

} // namespace

int main(int argc, char **argv)
{
    const std::filesystem::path folder = isolate();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        // The main loop the application runs.
        GlibFreeMainLoop loop;
        QApplication application(argc, argv);
        loop.started();
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
