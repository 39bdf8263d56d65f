/*
 * Shows a symbol in a fixed square. The drawing depends on name, tint and size; the first two form
 * the cache key, so anything else it comes to use belongs there too.
 */
#include "symbolview.h"

#include "symbol.h"

#include <QPainter>

SymbolView::SymbolView(const QString &name, const QColor &tint, int size, QWidget *parent)
    : QWidget(parent), m_name(name), m_tint(tint)
{
    setFixedSize(size, size);
}

void SymbolView::set(const QString &name, const QColor &tint)
{
    if (name != m_name || tint != m_tint) {
        m_name = name;
        m_tint = tint;
        update();
    }
}

void SymbolView::paintEvent(QPaintEvent *event)
{
    m_cache.paint(*this, *event, {m_name, m_tint},
                  [this](QPainter &painter) { Symbol::draw(painter, m_name, QRectF(rect()), m_tint); });
}
