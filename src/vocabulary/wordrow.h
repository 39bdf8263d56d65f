#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

// Paints one list row: the preferred spelling over its aliases and a pencil, 52 points
// tall, with the divider below it inset at both ends. The whole row is what the user
// clicks (see WordListView).
class WordRow final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int height = 52;
    static constexpr int dividerInset = 14;

    explicit WordRow(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The text elided to `width`, as QFontMetrics::elidedText gives it. That measures the
    // whole text, shaping every character, and an alias line can hold two thousand of which
    // a row shows a few dozen: a start already far wider than the row ends in the same place
    // and is what gets elided.
    static QString elided(const QString &text, const QFontMetrics &metrics, int width);

private:
    // The line as drawn: elided to `width` and laid out once, then kept, so that a repaint
    // does not shape the text again.
    const QStaticText &line(const QString &text, const QFont &font, const QFontMetrics &metrics,
                            int width) const;

    QFont m_title;
    QFont m_caption;
    QFontMetrics m_titleMetrics;
    QFontMetrics m_captionMetrics;
    mutable QHash<QString, QStaticText> m_lines;
};
