// Dictation settings, the microphone list and the login item.
#include "voice.h"

#include "bridge/background.h"
#include "bridge/command.h"
#include "bridge/engine.h"
#include "bridge/voiceerror.h"
#include "platform/loginitem.h"

#include <QCoreApplication>

// Sends the dictation settings as one command. An absent `either` or `input` falls back to the
// current value, so callers pass just what they change.
void Voice::configure(bool enabled, bool toggle, bool live, std::optional<bool> either, const std::optional<Input> &input)
{
    if (m_working || m_dictating) {
        return;
    }
    if (m_restoringOption) {
        setRestoringOption(false);
    }
    // With m_custom set, the fallback is the system default instead of m_mic. The system default
    // is sent as no microphone at all.
    const Input chosen = input.value_or(m_custom ? Input::system : m_mic);
    std::optional<Command::Microphone> microphone;
    if (chosen != Input::system) {
        microphone = Command::Microphone{chosen.number, chosen.name.toStdString()};
    }
    const auto arguments =
        enabled ? Command::hotkeySet(toggle, live, either.value_or(m_eitherOption), microphone) : Command::hotkeyDisable();
    perform(arguments, [this](const Json::Value &data) {
        updateHotkey(data);
        // A reply can arrive successfully and still carry an error. The state is updated first,
        // then the error is shown.
        if (const Json::Value *error = Json::object(data, "error")) {
            const auto text = Json::text(*error, "message");
            setMessage(text ? QString::fromStdString(*text) : tr("Check permissions."));
        }
    });
}

// Does not go through perform, so it neither blocks commands nor makes a poll stale. On failure
// the previous list stays.
void Voice::loadInputs()
{
    Background::run(
        this, [] { return Engine::run(Command::liveSources()); },
        [this](Outcome<Json::Value> outcome) {
            if (outcome.ok()) {
                assign(m_inputs, Input::choices(outcome.value()));
            }
        });
}

void Voice::setLogin(bool on)
{
    try {
        if (on) {
            LoginItem::enable(QCoreApplication::applicationFilePath());
        } else {
            LoginItem::disable();
        }
        // Reads the state back instead of assuming `on` took effect. If enabling or disabling
        // throws, m_login keeps its old value.
        assign(m_login, LoginItem::enabled());
        // An entry that was written but does not count as enabled needs the user's attention.
        if (on && !m_login) {
            LoginItem::openSettings();
        }
    } catch (const std::exception &error) {
        setMessage(describe(error));
    }
}
