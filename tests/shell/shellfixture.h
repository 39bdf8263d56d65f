#pragma once

#include "controller/voice.h"
#include "eventloop.h"
#include "fakehome.h"

#include <QAbstractButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

// A temporary home with the fake service answering every command with success, and a
// fresh controller reading it.
class ShellTest : public ::testing::Test
{
protected:
    ShellTest()
    {
        home.installService();
        home.scenario({FakeHome::rule({"live", "sources"}, {{"ok", true}, {"data", {{"devices", nlohmann::json::array()}}}}),
                       {{"stdout", R"({"ok":true,"data":{}})"}}});
        voice = std::make_unique<Voice>();
        voice->dismiss = [this] { ++dismissals; };
    }

    void status(const nlohmann::json &value) { voice->updateHotkey(value); }

    // Waits until the controller is idle again after a command.
    void settle()
    {
        ASSERT_TRUE(waitUntil([this] { return !voice->working() && !voice->polling(); }));
    }

    // The arguments of every service call after "--json", joined by spaces.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> result;
        for (const auto &call : home.calls()) {
            std::string line;
            for (const auto &arg : call["args"]) {
                if (arg != "--json") {
                    line += (line.empty() ? "" : " ") + arg.get<std::string>();
                }
            }
            result.push_back(line);
        }
        return result;
    }

    template <typename T = QAbstractButton>
    static T *child(const QWidget &parent, const char *name)
    {
        T *found = parent.findChild<T *>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    FakeHome home;
    std::unique_ptr<Voice> voice;
    int dismissals = 0;
};
