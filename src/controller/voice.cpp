/*
 * Restores the controller's state from the saved preferences and applies dictation statuses to it.
 * The constructor fills the fields directly, without emitting changed(). Later writes go through
 * assign(), which emits it for each field.
 */
#include "voice.h"

#include "dictationstatus.h"
#include "preferencekeys.h"
#include "platform/loginitem.h"
#include "setup/voicesetup.h"
#include "vocabulary/vocabularywindow.h"

namespace {

// A missing key gives an invalid variant, whose type is not text, so it ends up as nullopt like a
// value of another type.
std::optional<QString> storedText(const QSettings &preferences, QAnyStringView key)
{
    const QVariant value = preferences.value(key);
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

bool storedBoolean(const QSettings &preferences, QAnyStringView key)
{
    // A missing key reads as false, and so does text other than exactly "true".
    const QVariant value = preferences.value(key);
    // Booleans come back from the settings file as the text "true" or "false".
    return value.typeId() == QMetaType::Bool ? value.toBool() : value.toString() == QStringLiteral("true");
}

} // namespace

Voice::Voice(Permissions &permissions, QObject *parent)
    : QObject(parent), m_preferences(QStringLiteral("Tovask"), QStringLiteral("Tovask")),
      m_vocabulary(std::make_unique<VocabularyWindow>()), m_setup(std::make_unique<VoiceSetup>(permissions))
{
    // A missing or unknown source falls back to the microphone.
    m_source = sourceFrom(storedText(m_preferences, PreferenceKey::source).value_or(QString())).value_or(Source::microphone);
    m_active = storedText(m_preferences, PreferenceKey::liveSession);
    const QVariant started = m_preferences.value(PreferenceKey::started);
    // Without a valid saved time the session counts as started now, so m_started is always a valid
    // time.
    m_started = started.typeId() == QMetaType::QDateTime && started.toDateTime().isValid()
                    ? started.toDateTime()
                    : QDateTime::currentDateTime();
    m_recent = storedText(m_preferences, PreferenceKey::recent);
    m_retainAudio = storedBoolean(m_preferences, PreferenceKey::keepAudio);
    m_restoringOption = storedBoolean(m_preferences, PreferenceKey::finishOptionSetup);
    m_login = LoginItem::enabled();
}

Voice::~Voice() = default;

void Voice::setRestoringOption(bool value)
{
    assign(m_restoringOption, value);
    m_preferences.setValue(PreferenceKey::finishOptionSetup, value);
    // Writes the value out at once instead of leaving it to a later automatic save.
    m_preferences.sync();
}

void Voice::readLogin()
{
    assign(m_login, LoginItem::enabled());
}

void Voice::notifyChange()
{
    // Calling an empty std::function throws, and the callback is unset until someone assigns it.
    if (change) {
        change();
    }
}

void Voice::updateHotkey(const Json::Value &status)
{
    // The braces fill Settings by position. Its first three members are all bool, so a changed
    // order would compile and silently swap the switches.
    const DictationStatus reading =
        DictationStatus::read(status, {m_toggle, m_liveTyping, m_eitherOption, m_mic});
    assign(m_listening, reading.listening);
    assign(m_enabled, reading.enabled);
    assign(m_dictating, reading.dictating);
    assign(m_last, reading.last);
    // Without a configuration the switches keep their values, the same ones read() used for the
    // status line.
    if (reading.settings) {
        assign(m_toggle, reading.settings->toggle);
        assign(m_liveTyping, reading.settings->liveTyping);
        assign(m_eitherOption, reading.settings->eitherOption);
        assign(m_mic, reading.settings->mic);
    }
    assign(m_custom, reading.custom);
    assign(m_needsAccess, reading.needsAccess);
    // Written last, so the changed() it emits finds all the other fields up to date.
    assign(m_status, reading.status);
}
