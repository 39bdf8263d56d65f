/*
 * Maps each audio source to its stored text, its label, its symbol and its explanation, and maps
 * the stored text back. The labels and explanations are translated, the other texts are fixed.
 */
#include "source.h"

#include <QCoreApplication>

// Voice reads its saved source through these texts, so changing one makes an earlier choice
// unreadable.
QString raw(Source source)
{
    switch (source) {
    case Source::microphone:
        return QStringLiteral("microphone");
    case Source::system:
        return QStringLiteral("system");
    case Source::both:
        return QStringLiteral("both");
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when a new source is not handled.
    return {};
}

QString name(Source source)
{
    switch (source) {
    case Source::microphone:
        return QCoreApplication::translate("Source", "Mic");
    case Source::system:
        return QCoreApplication::translate("Source", "Mac audio");
    case Source::both:
        return QCoreApplication::translate("Source", "Both");
    }
    return {};
}

QString symbol(Source source)
{
    switch (source) {
    case Source::microphone:
        return QStringLiteral("mic.fill");
    case Source::system:
        return QStringLiteral("speaker.wave.2.fill");
    case Source::both:
        return QStringLiteral("waveform");
    }
    return {};
}

QString note(Source source)
{
    switch (source) {
    case Source::microphone:
        return QCoreApplication::translate("Source", "Your default microphone only.");
    case Source::system:
        return QCoreApplication::translate("Source", "Everything playing on your Mac, including calls.");
    case Source::both:
        return QCoreApplication::translate("Source", "Your mic and all Mac audio. Try headphones for calls.");
    }
    return {};
}

std::optional<Source> sourceFrom(const QString &text)
{
    // Searching allSources through raw() keeps both directions in step, but a source missing from
    // that array is never found.
    for (const Source source : allSources) {
        if (raw(source) == text) {
            return source;
        }
    }
    return std::nullopt;
}
