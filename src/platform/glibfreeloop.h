#pragma once

#include <QByteArray>
#include <QtGlobal>

// The accessibility library serves its direct connections to other applications from
// GLib's default main context, and a GLib event loop on the main thread would run that
// context too: two threads would handle the same connections, and the main thread would
// spend its time on other applications' messages. Made just before the QApplication, this
// has its main thread's loop go without GLib, so that only the accessibility thread serves
// them. Once the application object exists, started() puts the environment back as it
// was, for the programs started from here.
class GlibFreeMainLoop final
{
public:
    GlibFreeMainLoop() : m_set(!qEnvironmentVariableIsSet(name))
    {
        if (m_set) {
            qputenv(name, QByteArrayLiteral("1"));
        }
    }
    ~GlibFreeMainLoop() { started(); }
    GlibFreeMainLoop(const GlibFreeMainLoop &) = delete;
    GlibFreeMainLoop &operator=(const GlibFreeMainLoop &) = delete;

    void started()
    {
        if (m_set) {
            qunsetenv(name);
            m_set = false;
        }
    }

private:
    static constexpr const char *name = "QT_NO_GLIB";
    bool m_set;
};
