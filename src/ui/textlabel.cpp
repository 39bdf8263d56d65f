#include "textlabel.h"

#include <QStyle>

TextLabel::TextLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colour);
    setPalette(colours);
}

void TextLabel::paintEvent(QPaintEvent *event)
{
    // As QLabel draws plain text without a frame, margin or indent; word wrap is part of
    // the alignment.
    const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment())) |
                      (wordWrap() ? int(Qt::TextWordWrap) : 0);
    m_cache.paint(*this, *event, {text(), font(), palette(), flags, isEnabled()}, [this, flags](QPainter &painter) {
        style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), text(),
                              foregroundRole());
    });
}
