#pragma once

class QApplication;

// The application's one look: every window, menu, dialog and tool tip it makes is drawn
// by the same style in the light palette (Palette::light), whatever style and scheme the
// desktop gives. The application palette itself stays the desktop's, so that what must
// follow the desktop (the idle tray icon) can still read it.
namespace Look {

// Applies the look to the application and keeps it across changes of the desktop's
// theme. Call once, after the application object exists.
void apply(QApplication &application);

} // namespace Look
