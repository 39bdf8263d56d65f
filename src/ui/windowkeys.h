#pragma once

class QWidget;

// The keys every window of the application answers the same way: Escape and Ctrl+W
// close it, Return and Enter press the focused button or else the window's default
// button, and a ring marks the control that has the keyboard focus. A control that
// uses one of these keys itself (a sheet's Cancel, a text editor's Return) keeps it.
namespace WindowKeys {

void install(QWidget *window);

} // namespace WindowKeys
