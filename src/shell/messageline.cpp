#include "messageline.h"

#include "ui/palette.h"
#include "ui/typeface.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace {

// Lays `text` out at `width` and returns its lines' text ranges.
QList<std::pair<int, int>> layoutLines(const QString &text, const QFont &font, int width)
{
    // QTextLayout breaks lines only at the Unicode line separator.
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(lines, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<std::pair<int, int>> ranges;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return ranges;
}

} // namespace

MessageLine::MessageLine(QWidget *parent) : QLabel(parent)
{
    setFont(Typeface::sized(12));
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Palette::muted());
    setPalette(colours);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMaximumHeight(fontMetrics().lineSpacing() * maximumLines + 2);
}

void MessageLine::setMessage(const QString &message)
{
    if (message != m_message) {
        m_message = message;
        fit();
    }
}

int MessageLine::lines() const
{
    return int(layoutLines(text(), font(), std::max(width(), 1)).size());
}

void MessageLine::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void MessageLine::fit()
{
    const int available = std::max(width(), 1);
    // The label wraps at word boundaries only, so a word wider than the line (a long
    // identifier in an error) would widen the whole panel: let it break where it fills
    // the line.
    QString shown = m_message;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, m_message);
    const auto natural = layoutLines(m_message, font(), available);
    for (auto line = natural.rbegin(); line != natural.rend(); ++line) {
        const int end = line->first + line->second;
        breaks.setPosition(end);
        if (end > 0 && end < m_message.size() && !breaks.isAtBoundary()) {
            shown.insert(end, wordBreak);
        }
    }
    const auto lines = layoutLines(shown, font(), available);
    if (lines.size() <= maximumLines) {
        setText(shown);
        return;
    }
    // Keep three whole lines and end the fourth with an ellipsis.
    const auto [start, length] = lines[maximumLines - 1];
    QString fourth = shown.mid(start, length).trimmed() + QStringLiteral("…");
    while (fourth.size() > 1 && fontMetrics().horizontalAdvance(fourth) > available - 2) {
        fourth.remove(fourth.size() - 2, 1);
    }
    setText(shown.left(start) + fourth);
}
