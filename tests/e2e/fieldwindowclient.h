#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>

// Our field window (fieldwindow.cpp) as a test drives it, over its standard input and
// output: what it printed, a line waited for, which of its fields has the keyboard.
class FieldWindowClient final
{
public:
    FieldWindowClient() = default;
    ~FieldWindowClient() { stop(); }
    FieldWindowClient(const FieldWindowClient &) = delete;
    FieldWindowClient &operator=(const FieldWindowClient &) = delete;

    // Starts it in `environment` and waits until its window is active.
    bool start(const QProcessEnvironment &environment);
    // Closes its input, which ends it, and makes sure it has ended.
    void stop();
    qint64 processId() const { return m_process.processId(); }

    // Everything it printed so far.
    const QString &output();
    // Waits up to `timeout` for it to have printed `line` as a whole line.
    bool printed(const QString &line, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void tell(const char *command);
    // Which of its fields has the keyboard ("focus: first"; "focus: none"), as it says.
    QString where();

private:
    QProcess m_process;
    QString m_output;
};
