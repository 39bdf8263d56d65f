/*
 * Draws a row of the word list as two lines of text, a pencil symbol and a divider. For both texts
 * paint asks line for a laid-out form; line looks in m_lines first, and on a miss calls elided and
 * stores the result. The cache is mutable because the const paint fills it. Fonts and metrics are
 * set once in the constructor, and cached layouts depend on them, so a font that changed later
 * would need new metrics and an empty cache.
 */
#include "wordrow.h"

#include "ui/palette.h"
#include "ui/symbol.h"
#include "ui/typeface.h"
#include "wordlist.h"
#include "wordlistview.h"
#include "wordstyle.h"

#include <QPainter>

#include <algorithm>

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

QString WordRow::elided(const QString &text, const QFontMetrics &metrics, int width)
{
    // Four times the characters that fit at average width, but at least 16: a width of 246 with an
    // average of 6 gives 164. The inner qMax keeps a zero average from being a divisor.
    qsizetype start = qMax<qsizetype>(16, 4 * qsizetype(width) / qMax(1, metrics.averageCharWidth()));
    if (width > 0 && start < text.size()) {
        // A cut inside a surrogate pair would leave half a character at the end of head, so the
        // low half is taken in too. start is below the size here, so one more is still within the
        // text.
        if (text.at(start - 1).isHighSurrogate()) {
            ++start;
        }
        // Elision keeps the direction marks and embeddings of the part it cuts off.
        const auto direction = [](QChar c) {
            const char16_t u = c.unicode();
            return (u >= 0x200E && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        };
        const QStringView tail = QStringView(text).mid(start);
        const QString head = text.left(start);
        // Narrow letters can leave even this head short, so it must measure more than twice the
        // width; otherwise the whole text is elided.
        if (std::none_of(tail.begin(), tail.end(), direction) && metrics.horizontalAdvance(head) > 2 * width) {
            return metrics.elidedText(head, Qt::ElideRight, width);
        }
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

const QStaticText &WordRow::line(const QString &text, const QFont &font, const QFontMetrics &metrics,
                                 int width) const
{
    // A full vocabulary has 512 lines; a bound keeps a long session from growing it forever.
    constexpr qsizetype kept = 2048;
    // The letter ends the digits of the width, so a text that starts with a digit cannot run into
    // them. It also keeps title and caption apart, told by font weight.
    const QString key =
        QString::number(width) + QLatin1Char(font.weight() == m_title.weight() ? 't' : 'c') + text;
    if (const auto found = m_lines.constFind(key); found != m_lines.constEnd()) {
        return *found;
    }
    // Clearing or inserting can invalidate references returned earlier; paint draws each line
    // before it asks for the next.
    if (m_lines.size() >= kept) {
        m_lines.clear();
    }
    QStaticText laidOut(elided(text, metrics, width));
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.prepare(QTransform(), font);
    return *m_lines.insert(key, laidOut);
}

void WordRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // option.rect has the height from sizeHint, divider included; the highlight, focus ring and
    // centring use only the 52 pixels above it.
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

    // A row 300 wide leaves 300 - 28 - 12 - 14 = 246 for the text.
    const int textWidth = row.width() - 2 * padding - spacing - pencilSize;
    const int block = m_titleMetrics.height() + lineSpacing + m_captionMetrics.height();
    const int top = row.top() + (height - block) / 2;
    const int left = row.left() + padding;

    painter->setFont(m_title);
    painter->setPen(Palette::ink());
    painter->drawStaticText(QPoint(left, top),
                            line(index.data(Qt::DisplayRole).toString(), m_title, m_titleMetrics, textWidth));
    painter->setFont(m_caption);
    painter->setPen(Palette::muted());
    painter->drawStaticText(
        QPoint(left, top + m_titleMetrics.height() + lineSpacing),
        line(index.data(WordList::DetailRole).toString(), m_caption, m_captionMetrics, textWidth));

    // QRect::right() is left + width - 1, hence the + 1. In a row 300 wide starting at 0 the
    // pencil spans 272 to 286, 12 past the text's end at 260.
    const QRectF pencil(row.right() + 1 - padding - pencilSize, row.top() + (height - pencilSize) / 2.0,
                        pencilSize, pencilSize);
    Symbol::draw(*painter, QStringLiteral("pencil"), pencil, Palette::muted());

    // The divider that follows every row, the last one too.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(QRect(row.left() + dividerInset, row.top() + height, row.width() - 2 * dividerInset, 1),
                      QColor(0, 0, 0, 28));
    painter->restore();
}
