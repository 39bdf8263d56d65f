/*
 * Keeps the whole text apart from the shown one and shortens it afresh on each resize, show or
 * text change, so a widened label regains its words.
 */
#include "elidedlabel.h"

#include <QFontMetrics>

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString &text)
{
    if (text != m_full) {
        m_full = text;
        updateGeometry();
        elide();
    }
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Measured from the whole text: the shortened one would keep the label narrow.
    return {metrics.horizontalAdvance(m_full) + 1, metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label below its text.
    return {0, QFontMetrics(font()).height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    // Until it is shown the label has no real width yet: keep the whole text.
    setText(isVisible() ? fontMetrics().elidedText(m_full, Qt::ElideRight, width()) : m_full);
}
