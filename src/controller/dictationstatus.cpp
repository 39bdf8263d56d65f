#include "dictationstatus.h"

#include "bridge/engine.h"

namespace {

bool isCustom(const Json::Value &configuration, bool hasBindings, const DictationStatus::Settings &settings)
{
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
    settings.eitherOption = bindings != nullptr && bindings->size() == 1 &&
                            Json::text(bindings->front(), "shortcut") == "left_alt" &&
                            Json::text(bindings->front(), "activation") == activation;
    const auto device = Json::integer(configuration, "input_device");
    const auto deviceName = Json::text(configuration, "input_device_name");
    settings.mic = device && deviceName ? Input{*device, QString::fromStdString(*deviceName)} : Input::system;
    return settings;
}

QString statusLine(const Json::Value &status, const DictationStatus &reading, const DictationStatus::Settings &shown)
{
    const auto state = Json::text(status, "effective_state");
    const Json::Value *operationError = Json::object(status, "operation_error");
    const auto operation = operationError ? Json::text(*operationError, "code") : std::nullopt;
    const Json::Value *capture = Json::object(status, "capture");
    const QString key = reading.custom           ? QStringLiteral("your shortcut")
                        : shown.eitherOption     ? QStringLiteral("Option")
                                                 : QStringLiteral("Right Option");

    if (state == "suspended") {
        return QStringLiteral("Secure input · paused");
    }
    if (state == "delivery_uncertain") {
        return QStringLiteral("Check your last dictation");
    }
    if (operation == "TEXT_INSERTION_PERMISSION_DENIED") {
        return QStringLiteral("Check Accessibility access");
    }
    if (reading.needsAccess) {
        return QStringLiteral("Allow access in Settings");
    }
    if (operation == "TEXT_INSERTION_NO_TARGET" || operation == "TEXT_INSERTION_UNSUPPORTED") {
        return QStringLiteral("Click an editable field and try again");
    }
    if (state == "failed" || Json::object(status, "error") != nullptr) {
        return QStringLiteral("Shortcut needs attention");
    }
    if (capture != nullptr && Json::boolean(*capture, "connected") == true) {
        return QStringLiteral("Dictating…");
    }
    if (reading.dictating) {
        return QStringLiteral("Preparing…");
    }
    if (state == "processing" || state == "inserting") {
        return QStringLiteral("Transcribing…");
    }
    if (reading.listening && shown.toggle) {
        return QStringLiteral("Tap ") + key + QStringLiteral(" to dictate");
    }
    if (reading.listening) {
        return QStringLiteral("Hold ") + key + QStringLiteral(" to dictate");
    }
    if (reading.enabled) {
        return QStringLiteral("Shortcut needs attention");
    }
    return QStringLiteral("Dictation is off");
}

} // namespace

DictationStatus DictationStatus::read(const Json::Value &status, const Settings &kept)
{
    DictationStatus reading;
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
