/*
 * Runs the self-checks and renders preview images of the windows without showing them on a screen.
 * The checks of the other modules come first; then a single Voice is fed made-up service replies
 * and set to one state after another, with a panel drawn from each state of interest. That Voice
 * carries its state from step to step, so the order matters. A failed check throws, which ends the
 * run and leaves the later steps undone.
 */
#include "rendermode.h"

#include "bridge/voiceerror.h"
#include "controller/voice.h"
#include "filewrite.h"
#include "insertion/recall.h"
#include "meetings/meetingpicker.h"
#include "setup/accesspanel.h"
#include "setup/voiceaccess.h"
#include "shell/panel.h"
#include "vocabulary/vocabularywindow.h"

#include <QBuffer>
#include <QCoreApplication>

#include <algorithm>

namespace RenderMode {

namespace {

[[noreturn]] void fail(const char *message)
{
    throw VoiceError(message);
}

// The result is empty when the image cannot be encoded, a null image included; callers test for
// that.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds a fresh panel for the voice's present state and checks the picture before returning it.
// More than 100 amber samples near the top right corner count as proof that the minimize control
// was drawn.
QImage menuPreview(Voice &voice, double bodyHeightLimit, bool settings)
{
    Panel panel(voice, bodyHeightLimit, settings);
    QImage image = render(panel);
    if (image.isNull()) {
        fail("Menu preview failed");
    }
    if (amberPixels(image) <= 100) {
        fail("Minimize control missing from the menu header");
    }
    return image;
}

bool sameInputs(const QList<Input> &inputs)
{
    return inputs.size() == 2 && inputs[0].number == -1 && inputs[0].name == QStringLiteral("System default") &&
           inputs[1].number == 3 && inputs[1].name == QStringLiteral("Built-in");
}

} // namespace

QImage render(QWidget &widget, qreal scale)
{
    // Laid out as if on screen (scroll areas and wrapping labels settle only once shown),
    // but never put on any screen.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    // Lets the pending layout and show events run, so the size read next is the settled one.
    QCoreApplication::processEvents();
    if (widget.size().isEmpty()) {
        widget.hide();
        // A null image tells the caller that the widget had no area to draw.
        return {};
    }
    // The buffer is in device pixels and the ratio maps the widget's units onto it: 300 × 200 at
    // scale 2 becomes 600 × 400.
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    widget.render(&image);
    widget.hide();
    return image;
}

// Counts amber samples in the top right corner, at most 132 wide and 144 high in image pixels.
// Every second column is read, so the result is at most 66 × 144 = 9504 and about half the true
// number of amber pixels.
int amberPixels(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    int count = 0;
    for (int y = 0; y < std::min(h, 144); ++y) {
        // A narrower image starts at column 0 instead of a negative one.
        for (int x = std::max(w - 132, 0); x < w; x += 2) {
            const QColor colour = image.pixelColor(x, y).toRgb();
            if (colour.redF() > 0.9f && colour.greenF() >= 0.65f && colour.greenF() <= 0.86f && colour.blueF() < 0.4f &&
                colour.alphaF() > 0.9f) {
                ++count;
            }
        }
    }
    return count;
}

void run(const QByteArray &path)
{
    if (!MeetingPicker::selfCheck()) {
        fail("Meeting check failed");
    }
    VocabularyWindow::selfTest();
    Recall::selfCheck();
    VoiceAccess::selfCheck();

    Voice voice;
    // One microphone in the reply must give two choices: the system default with number -1, then
    // "device:3" as number 3.
    if (!sameInputs(Input::choices(
            {{"devices", {{{"kind", "microphone"}, {"id", "device:3"}, {"name", "Built-in"}, {"available", true}}}}}))) {
        fail("Input check failed");
    }
    voice.updateHotkey({{"effective_state", "failed"}, {"operation_error", {{"code", "TEXT_INSERTION_NO_TARGET"}}}});
    if (voice.status() != QStringLiteral("Click an editable field and try again")) {
        fail("Focus hint failed");
    }
    voice.updateHotkey(
        {{"effective_state", "permission_needed"}, {"operation_error", {{"code", "TEXT_INSERTION_PERMISSION_DENIED"}}}});
    if (!voice.needsAccess() || voice.status() != QStringLiteral("Check Accessibility access")) {
        fail("Access hint failed");
    }
    voice.updateHotkey({{"effective_state", "disabled"}, {"error", {{"code", "HOTKEY_PERMISSION_DENIED"}}}});
    if (!voice.needsAccess()) {
        fail("Permission check failed");
    }

    {
        // The inner scope destroys the setup view before the voice is changed for the next
        // previews.
        AccessPanel setupView(voice, voice.setup());
        const QImage image = render(setupView);
        const QByteArray bytes = image.isNull() ? QByteArray() : png(image);
        if (bytes.isEmpty()) {
            fail("Setup preview failed");
        }
        writeFile(beside(path, "setup.png"), bytes);
    }

    // Undoes what the failure checks above left in the voice, so the idle preview shows a working
    // state.
    voice.setNeedsAccess(false);
    voice.setListening(true);
    voice.setStatus(QCoreApplication::translate("DictationStatus", "Hold %1 to dictate")
                        .arg(QCoreApplication::translate("DictationStatus", "Right Option")));
    voice.setSource(Source::both);
    voice.setActive(std::nullopt);
    const QImage idle = menuPreview(voice, 600, false);
    if (const QByteArray bytes = png(idle); !bytes.isEmpty()) {
        // The idle picture is the one written to `path` itself. The live and settings pictures
        // below are only measured, not saved.
        writeFile(path, bytes);
    }

    voice.setEnabled(true);
    voice.setActive(QStringLiteral("preview"));
    voice.setMessage(QStringLiteral("Recording is still running."));
    const QImage live = menuPreview(voice, 600, false);
    // The live state adds a message and an active session, yet the panel must keep the idle size
    // so that it does not jump when recording starts.
    if (live.size() != idle.size()) {
        fail("The recording status changed the panel size");
    }

    voice.setPaused(true);
    voice.setWorking(true);
    const QImage settings = menuPreview(voice, 240, true);
    // The height is counted in image pixels, so the scale used by render is part of it.
    if (settings.height() > 736) {
        fail("Settings overflowed the available display height");
    }
}

} // namespace RenderMode
