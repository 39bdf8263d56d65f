/*
 * Runs the field window as a child process, sends it commands a line at a time and gathers its
 * replies. Everything read is appended to one text that is never cleared, so a line printed long
 * ago still counts as printed.
 */
#include "fieldwindowclient.h"

#include "eventloop.h"

using namespace std::chrono_literals;

bool FieldWindowClient::start(const QProcessEnvironment &environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(TOVASK_E2E_FIELD), {});
    return m_process.waitForStarted(10'000) && printed(QStringLiteral("shown"));
}

void FieldWindowClient::stop()
{
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    m_process.closeWriteChannel();
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

const QString &FieldWindowClient::output()
{
    m_output += QString::fromUtf8(m_process.readAllStandardOutput());
    return m_output;
}

bool FieldWindowClient::printed(const QString &line, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return output().split(u'\n').contains(line); }, timeout);
}

void FieldWindowClient::tell(const char *command)
{
    m_process.write(QByteArray(command) + '\n');
    m_process.waitForBytesWritten(5000);
}

QString FieldWindowClient::where()
{
    // Earlier answers stay in the output, so a new one is recognised by the count going up, from 2
    // to 3 say; after a timeout the last earlier answer is returned.
    const qsizetype before = output().count(QStringLiteral("focus: "));
    tell("where");
    waitUntil([&] { return output().count(QStringLiteral("focus: ")) > before; }, 10s);
    const qsizetype last = m_output.lastIndexOf(QStringLiteral("focus: "));
    return last < 0 ? QString() : m_output.mid(last).section(u'\n', 0, 0);
}
