// Random rules around clock changes, expanded here and by python-dateutil (read the
// iCalendar way, by the oracle script): the same instants in every case, in named
// zones and in floating time.
#include "platform/icscalendar.h"
#include "scopedvariable.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Turns each JSON line printed by an external Python process into a calendar with one recurring
// event, expands it with IcsCalendar and compares the sorted start times with those the process
// computed. The process has to end with exit code 0 before its output is read. TZ is replaced for
// one loop iteration at a time, so a start written without a zone is read in that case's local
// zone.
std::string calendar(const json &test)
{
    const std::string zone = test["zone"];
    // An empty zone leaves a bare DTSTART, which iCalendar takes as floating local time.
    const std::string tzid = zone.empty() ? "" : ";TZID=" + zone;
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nBEGIN:VEVENT\r\nUID:random\r\n"
           "DTSTAMP:20200101T000000Z\r\nSUMMARY:Random\r\nDTSTART" +
           tzid + ":" + test["start"].get<std::string>() + "\r\nDURATION:PT1M\r\nRRULE:" +
           test["rule"].get<std::string>() + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

TEST(DateutilAgreement, RandomRulesAcrossClockChanges)
{
    QProcess oracle;
    oracle.start(QStringLiteral(TOVASK_PYTHON), {QStringLiteral(TOVASK_ORACLE), QStringLiteral("20261231"),
                                                 QStringLiteral("300")});
    ASSERT_TRUE(oracle.waitForFinished(60000)) << "the oracle did not finish";
    ASSERT_EQ(oracle.exitCode(), 0) << oracle.readAllStandardError().toStdString();
    std::istringstream lines(oracle.readAllStandardOutput().toStdString());
    int cases = 0;
    int differences = 0;
    for (std::string line; std::getline(lines, line);) {
        const json test = json::parse(line);
        ++cases;
        const ScopedVariable zone("TZ", test["local"].get<std::string>());
        const auto events = IcsCalendar::parse(QByteArray::fromStdString(calendar(test)),
                                               QDateTime::fromSecsSinceEpoch(test["from"].get<qint64>(), Qt::UTC),
                                               QDateTime::fromSecsSinceEpoch(test["to"].get<qint64>(), Qt::UTC),
                                               QStringLiteral("random.ics"), {});
        std::vector<qint64> starts;
        for (const CalendarEvent &event : events) {
            starts.push_back(event.start.toSecsSinceEpoch());
        }
        // Only the set of instants matters, not their order, but duplicates stay, so an occurrence
        // found twice is a difference.
        std::sort(starts.begin(), starts.end());
        const std::vector<qint64> expected = test["expected"];
        // Each mismatch is counted, but only the first ten are printed.
        if (starts != expected && ++differences <= 10) {
            ADD_FAILURE() << line << "\n  found: " << json(starts).dump();
        }
    }
    // Without this, an oracle that printed nothing would pass with no comparison made.
    EXPECT_EQ(cases, 300);
    EXPECT_EQ(differences, 0);
}

} // namespace
