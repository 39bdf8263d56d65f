/*
 * Turns a dictation status from the service into the values the controller shows. read() takes the
 * plain flags first, then the configuration if there is one, then the permission state. It calls
 * statusLine() last, because the line is chosen from the fields filled in before it.
 * readSettings() and isCustom() work as a pair: the first reduces the configuration to a few
 * switches, the second tells whether it holds anything those switches cannot express. Nothing is
 * kept between calls.
 */
#include "dictationstatus.h"

#include "bridge/engine.h"

#include <QCoreApplication>

namespace {

// True as soon as one value differs from those accepted here. A missing text or hold limit counts
// as different, a missing retain_audio does not. Extra bindings pass only in the form
// readSettings() reports as eitherOption, so two bindings make the configuration custom.
bool isCustom(const Json::Value &configuration, bool hasBindings, const DictationStatus::Settings &settings)
{
    // readSettings() falls back to the system default when a device number comes without a name.
    // For example, input_device 3 without input_device_name gives that fallback, and the
    // configuration then counts as custom.
    const bool unnamedDevice = Json::integer(configuration, "input_device").has_value() && settings.mic == Input::system;
    return !(Json::text(configuration, "shortcut") == "right_alt" && (!hasBindings || settings.eitherOption) &&
             !unnamedDevice && Json::text(configuration, "model_id") == Engine::model &&
             Json::text(configuration, "language") == "auto" && Json::text(configuration, "output") == "insert" &&
             Json::boolean(configuration, "retain_audio") != true &&
             Json::integer(configuration, "max_hold_seconds") == 120);
}

DictationStatus::Settings readSettings(const Json::Value &configuration)
{
    DictationStatus::Settings settings;
    const auto activation = Json::text(configuration, "activation");
    settings.toggle = activation == "toggle";
    settings.liveTyping = Json::text(configuration, "delivery_timing") == "live";
    const Json::Value *bindings = Json::objects(configuration, "bindings");
    // The one extra binding must share the main activation: beside a main "toggle", a left_alt
    // binding with another activation, or none, gives false.
    settings.eitherOption = bindings != nullptr && bindings->size() == 1 &&
                            Json::text(bindings->front(), "shortcut") == "left_alt" &&
                            Json::text(bindings->front(), "activation") == activation;
    const auto device = Json::integer(configuration, "input_device");
    const auto deviceName = Json::text(configuration, "input_device_name");
    settings.mic = device && deviceName ? Input{*device, QString::fromStdString(*deviceName)} : Input::system;
    return settings;
}

// The first match wins, so the order of the checks is their order of importance, and moving one
// changes what the user sees when several conditions hold at once.
QString statusLine(const Json::Value &status, const DictationStatus &reading, const DictationStatus::Settings &shown)
{
    const auto state = Json::text(status, "effective_state");
    const Json::Value *operationError = Json::object(status, "operation_error");
    const auto operation = operationError ? Json::text(*operationError, "code") : std::nullopt;
    const Json::Value *capture = Json::object(status, "capture");
    // Without a configuration reading.custom stays false, so the key is then named from the kept
    // switches.
    const QString key = reading.custom           ? QCoreApplication::translate("DictationStatus", "your shortcut")
                        : shown.eitherOption     ? QCoreApplication::translate("DictationStatus", "Option")
                                                 : QCoreApplication::translate("DictationStatus", "Right Option");

    if (state == "suspended") {
        return QCoreApplication::translate("DictationStatus", "Secure input · paused");
    }
    if (state == "delivery_uncertain") {
        return QCoreApplication::translate("DictationStatus", "Check your last dictation");
    }
    if (operation == "TEXT_INSERTION_PERMISSION_DENIED") {
        return QCoreApplication::translate("DictationStatus", "Check Accessibility access");
    }
    // Has to precede the general error check: a HOTKEY_PERMISSION_DENIED error is an error object
    // too and would otherwise get the vaguer line.
    if (reading.needsAccess) {
        return QCoreApplication::translate("DictationStatus", "Allow access in Settings");
    }
    if (operation == "TEXT_INSERTION_NO_TARGET" || operation == "TEXT_INSERTION_UNSUPPORTED") {
        return QCoreApplication::translate("DictationStatus", "Click an editable field and try again");
    }
    if (state == "failed" || Json::object(status, "error") != nullptr) {
        return QCoreApplication::translate("DictationStatus", "Shortcut needs attention");
    }
    if (capture != nullptr && Json::boolean(*capture, "connected") == true) {
        return QCoreApplication::translate("DictationStatus", "Dictating…");
    }
    // A requested recording already counts as dictating, so this covers the time until the capture
    // reports that it is connected.
    if (reading.dictating) {
        return QCoreApplication::translate("DictationStatus", "Preparing…");
    }
    if (state == "processing" || state == "inserting") {
        return QCoreApplication::translate("DictationStatus", "Transcribing…");
    }
    if (reading.listening && shown.toggle) {
        return QCoreApplication::translate("DictationStatus", "Tap %1 to dictate").arg(key);
    }
    if (reading.listening) {
        return QCoreApplication::translate("DictationStatus", "Hold %1 to dictate").arg(key);
    }
    // Enabled but not listening: the shortcut should work and does not, although no error was
    // reported.
    if (reading.enabled) {
        return QCoreApplication::translate("DictationStatus", "Shortcut needs attention");
    }
    return QCoreApplication::translate("DictationStatus", "Dictation is off");
}

} // namespace

DictationStatus DictationStatus::read(const Json::Value &status, const Settings &kept)
{
    DictationStatus reading;
    // Comparing with true makes an absent flag read as false.
    reading.listening = Json::boolean(status, "listening") == true;
    reading.enabled = Json::boolean(status, "enabled") == true;
    reading.dictating =
        Json::text(status, "active_session_id").has_value() || Json::boolean(status, "recording_requested") == true;
    if (const auto last = Json::text(status, "last_session_id")) {
        reading.last = QString::fromStdString(*last);
    }
    if (const Json::Value *configuration = Json::object(status, "configuration")) {
        reading.settings = readSettings(*configuration);
        const Json::Value *bindings = Json::objects(*configuration, "bindings");
        // The settings have to be read first, since isCustom() judges the configuration by them.
        // An empty list of bindings counts as none.
        reading.custom = isCustom(*configuration, bindings != nullptr && !bindings->empty(), *reading.settings);
    }
    if (Json::text(status, "effective_state") == "permission_needed") {
        reading.needsAccess = true;
    } else if (const Json::Value *error = Json::object(status, "error")) {
        reading.needsAccess = Json::text(*error, "code") == "HOTKEY_PERMISSION_DENIED";
    }
    reading.status = statusLine(status, reading, reading.settings.value_or(kept));
    return reading;
}
