#pragma once

#include <filesystem>
#include <vector>

// Read access to the keyboards under /dev/input, which is what noticing a held modifier
// key anywhere on the desktop needs (normally: membership of the `input` group).
namespace InputDevices {

// The keyboard event devices below `root`: dev/input/by-path/*-event-kbd, and the
// handlers of every device that /proc/bus/input/devices lists with EV=120013.
std::vector<std::filesystem::path> keyboards(const std::filesystem::path &root = "/");
// Whether at least one of them opens for reading.
bool readable(const std::filesystem::path &root = "/");

} // namespace InputDevices
