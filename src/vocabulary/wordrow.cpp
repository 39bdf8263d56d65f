#include "wordrow.h"
#include "ui/palette.h"

#include "ui/typeface.h"
#include "ui/symbol.h"
#include "wordstyle.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int rowHeight = 52;
constexpr int padding = 14;
constexpr int spacing = 12;
constexpr int lineSpacing = 3;
constexpr int pencilSize = 14;

} // namespace

WordRow::WordRow(qsizetype index, Spelling word, QWidget *parent)
    : QAbstractButton(parent), m_index(index), m_word(std::move(word))
{
    setFixedHeight(rowHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setText(m_word.preferred);
    setAccessibleName(m_word.preferred);
    setAccessibleDescription(detail());
}

QString WordRow::detail() const
{
    if (m_word.aliases.isEmpty()) {
        return tr("Capitalization only");
    }
    return m_word.aliases.join(QStringLiteral("  \u00B7  "));
}

QSize WordRow::sizeHint() const
{
    return {200, rowHeight};
}

void WordRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        painter.fillRect(rect(), QColor(0, 0, 0, 14));
    }
    if (hasFocus()) {
        painter.setPen(QPen(Palette::orange(), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
    }

    const int textWidth = width() - 2 * padding - spacing - pencilSize;
    const QFont title = Typeface::sized(WordStyle::body, QFont::DemiBold);
    const QFont caption = Typeface::sized(WordStyle::caption);
    const QFontMetrics titleMetrics(title);
    const QFontMetrics captionMetrics(caption);
    const int block = titleMetrics.height() + lineSpacing + captionMetrics.height();
    const int top = (rowHeight - block) / 2;

    painter.setFont(title);
    painter.setPen(Palette::ink());
    painter.drawText(QRect(padding, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_word.preferred, Qt::ElideRight, textWidth));
    painter.setFont(caption);
    painter.setPen(Palette::muted());
    painter.drawText(QRect(padding, top + titleMetrics.height() + lineSpacing, textWidth, captionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, captionMetrics.elidedText(detail(), Qt::ElideRight, textWidth));

    const QRectF pencil(width() - padding - pencilSize, (rowHeight - pencilSize) / 2.0, pencilSize, pencilSize);
    Symbol::draw(painter, QStringLiteral("pencil"), pencil, Palette::muted());
}
