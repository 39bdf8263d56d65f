#pragma once

#include <QCoreApplication>

class QFont;
class QLabel;
class QWidget;

// The line the settings view and the setup window show while the keyboard layout makes
// Right Alt the AltGr key, so that holding it to dictate takes it away from typing.
class AltGrNote final
{
    Q_DECLARE_TR_FUNCTIONS(AltGrNote)

public:
    // A wrapping label in `font` and the muted colour, named "altGrNote".
    static QLabel *make(const QFont &font, QWidget *parent);
};
