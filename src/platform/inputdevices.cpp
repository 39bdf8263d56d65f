#include "inputdevices.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace InputDevices {

namespace fs = std::filesystem;

namespace {

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void add(std::vector<fs::path> &list, const fs::path &device)
{
    if (std::find(list.begin(), list.end(), device) == list.end()) {
        list.push_back(device);
    }
}

// "H: Handlers=sysrq kbd event3 leds" of each block whose "B: EV=" is 120013, the event
// bits of a full keyboard (keys, repeat, LEDs, misc, sync).
void fromDeviceList(const fs::path &root, std::vector<fs::path> &list)
{
    std::ifstream in(root / "proc/bus/input/devices");
    std::vector<std::string> handlers;
    bool keyboard = false;
    auto flush = [&] {
        if (keyboard) {
            for (const std::string &handler : handlers) {
                if (handler.rfind("event", 0) == 0 && handler.size() > 5 &&
                    std::all_of(handler.begin() + 5, handler.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                    add(list, root / "dev/input" / handler);
                }
            }
        }
        handlers.clear();
        keyboard = false;
    };
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            flush();
        } else if (line.rfind("H: Handlers=", 0) == 0) {
            std::istringstream words(line.substr(12));
            handlers.assign(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
        } else if (line.rfind("B: EV=", 0) == 0) {
            std::string bits = line.substr(6);
            while (!bits.empty() && (bits.back() == ' ' || bits.back() == '\r')) {
                bits.pop_back();
            }
            keyboard = bits == "120013";
        }
    }
    flush();
}

} // namespace

std::vector<fs::path> keyboards(const fs::path &root)
{
    std::vector<fs::path> list;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(root / "dev/input/by-path", error)) {
        if (endsWith(entry.path().filename().string(), "-event-kbd")) {
            add(list, entry.path());
        }
    }
    fromDeviceList(root, list);
    return list;
}

bool readable(const fs::path &root)
{
    for (const fs::path &device : keyboards(root)) {
        // Non-blocking: opening an event device never waits, and nothing is read.
        const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

} // namespace InputDevices
