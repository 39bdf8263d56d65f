/*
 * Builds the note as a wrapping label from a translated sentence; the plain text format keeps Qt
 * from reading markup into a translation.
 */
#include "altgrnote.h"

#include "palette.h"
#include "textlabel.h"

#include <QLabel>

QLabel *AltGrNote::make(const QFont &font, QWidget *parent)
{
    QLabel *label = new TextLabel(
        tr("Right Alt is AltGr in this keyboard layout. Turn on Use either Alt key, or free it with a layout option."),
        font, Palette::muted(), parent);
    label->setObjectName(QStringLiteral("altGrNote"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}
