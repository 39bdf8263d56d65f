#pragma once

#include <QTextBrowser>

class Permissions;

// The help built into the program, in a window of its own: docs/permissions.md,
// compiled in as a resource and rendered from its Markdown, so that help opens the same
// without a browser and wherever the program was installed. One window at a time.
class HelpWindow final : public QTextBrowser
{
    Q_OBJECT

public:
    // Shows the help with the section whose heading reads as `section` ("input-monitoring"
    // for "## Input monitoring") at the top; an unknown or empty section shows the start.
    static HelpWindow *open(const QString &section = QString());
    // The open help window, if any.
    static HelpWindow *current();

    // Opens the desktop's settings for the permission `pane` ("Microphone", …) and, when
    // the desktop has none for it, the help on that permission.
    static void permission(Permissions &permissions, const QString &pane);

    // The section last asked for.
    const QString &section() const { return m_section; }
    // The heading's anchor form: lower case, runs of other characters as one "-".
    static QString anchor(const QString &heading);

private:
    HelpWindow();
    void scrollTo(const QString &section);

    QString m_section;
};
