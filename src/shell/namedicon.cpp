/*
 * Gives an icon a theme name while its painting, sizes and pixmaps are forwarded to the wrapped
 * icon.
 */
#include "namedicon.h"

QIcon NamedIcon::make(const QString &name, const QIcon &drawn)
{
    // The QIcon takes ownership of the engine, so nothing here deletes it.
    return QIcon(new NamedIcon(name, drawn));
}

NamedIcon::NamedIcon(const QString &name, const QIcon &drawn)
    : m_name(name), m_drawn(drawn)
{
}

void NamedIcon::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    m_drawn.paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize NamedIcon::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return m_drawn.actualSize(size, mode, state);
}

QPixmap NamedIcon::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return m_drawn.pixmap(size, mode, state);
}

QPixmap NamedIcon::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    // QIcon::pixmap takes the scale before the mode and state, unlike this override.
    return m_drawn.pixmap(size, scale, mode, state);
}

QList<QSize> NamedIcon::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return m_drawn.availableSizes(mode, state);
}

QString NamedIcon::iconName()
{
    return m_name;
}

bool NamedIcon::isNull()
{
    return m_drawn.isNull();
}

QIconEngine *NamedIcon::clone() const
{
    // QIcon clones its engine when a shared icon is about to be changed; the copy keeps both name
    // and picture.
    return new NamedIcon(m_name, m_drawn);
}
