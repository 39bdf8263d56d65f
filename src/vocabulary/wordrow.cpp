#include "wordrow.h"

#include "ui/palette.h"
#include "ui/symbol.h"
#include "ui/typeface.h"
#include "wordlist.h"
#include "wordlistview.h"
#include "wordstyle.h"

#include <QPainter>

namespace {

constexpr int padding = 14;
constexpr int spacing = 12;
constexpr int lineSpacing = 3;
constexpr int pencilSize = 14;

} // namespace

WordRow::WordRow(QObject *parent)
    : QStyledItemDelegate(parent), m_title(Typeface::sized(WordStyle::body, QFont::DemiBold)),
      m_caption(Typeface::sized(WordStyle::caption)), m_titleMetrics(m_title), m_captionMetrics(m_caption)
{
}

QSize WordRow::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The row and its one-pixel divider.
    return {200, height + 1};
}

void WordRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row(option.rect.topLeft(), QSize(option.rect.width(), height));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const auto *view = qobject_cast<const WordListView *>(option.widget);
    if (view && view->pressed() == index) {
        painter->fillRect(row, QColor(0, 0, 0, 14));
    }
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        painter->setPen(QPen(Palette::orange(), 1.5));
        painter->drawRoundedRect(QRectF(row).adjusted(2, 2, -2, -2), 6, 6);
    }

    const int textWidth = row.width() - 2 * padding - spacing - pencilSize;
    const int block = m_titleMetrics.height() + lineSpacing + m_captionMetrics.height();
    const int top = row.top() + (height - block) / 2;
    const int left = row.left() + padding;

    painter->setFont(m_title);
    painter->setPen(Palette::ink());
    painter->drawText(QRect(left, top, textWidth, m_titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      m_titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    painter->setFont(m_caption);
    painter->setPen(Palette::muted());
    painter->drawText(QRect(left, top + m_titleMetrics.height() + lineSpacing, textWidth, m_captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      m_captionMetrics.elidedText(index.data(WordList::DetailRole).toString(), Qt::ElideRight,
                                                  textWidth));

    const QRectF pencil(row.right() + 1 - padding - pencilSize, row.top() + (height - pencilSize) / 2.0, pencilSize,
                        pencilSize);
    Symbol::draw(*painter, QStringLiteral("pencil"), pencil, Palette::muted());

    // The divider that follows every row, the last one too.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(QRect(row.left() + dividerInset, row.top() + height, row.width() - 2 * dividerInset, 1),
                      QColor(0, 0, 0, 28));
    painter->restore();
}
