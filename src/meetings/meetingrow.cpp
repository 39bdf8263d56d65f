#include "meetingrow.h"
#include "ui/palette.h"

#include "meetings/meetingstyle.h"
#include "ui/symbol.h"

#include <QPainter>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

constexpr int padding = 9;
constexpr int spacing = 8;
constexpr int symbolSize = 15;

// An abbreviated date with a short time in the user's locale ("Mar 27, 2027, 1:00 PM").
QString abbreviated(const QDateTime &when)
{
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale()));
    if (!format) {
        return QLocale().toString(when.toLocalTime(), QLocale::ShortFormat);
    }
    icu::UnicodeString text;
    format->format(static_cast<UDate>(when.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace

MeetingRow::MeetingRow(Meeting meeting, QWidget *parent) : QAbstractButton(parent), m_meeting(std::move(meeting))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_meeting.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MeetingRow::setMarked(bool marked)
{
    if (marked != m_marked) {
        m_marked = marked;
        update();
    }
}

QString MeetingRow::when(const QDateTime &now) const
{
    return m_meeting.start > now ? abbreviated(m_meeting.start) : tr("Now");
}

QSize MeetingRow::sizeHint() const
{
    const int line = std::max(QFontMetrics(MeetingStyle::body()).height(), symbolSize);
    return {200, line + 2 * padding};
}

QSize MeetingRow::minimumSizeHint() const
{
    return {2 * padding + symbolSize, sizeHint().height()};
}

void MeetingRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = rect().adjusted(padding, padding, -padding, -padding);
    if (isDown() || hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor shade = palette().color(QPalette::WindowText);
        shade.setAlphaF(isDown() ? 0.1f : 0.05f);
        painter.setBrush(shade);
        painter.drawRoundedRect(rect(), 6, 6);
    }
    const QRectF symbol(area.left(), area.center().y() - symbolSize / 2.0 + 0.5, symbolSize, symbolSize);
    Symbol::draw(painter, m_marked ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                 symbol, Palette::systemOrange());

    const QString time = when(QDateTime::currentDateTimeUtc());
    const QFontMetrics captionMetrics(MeetingStyle::caption());
    const int timeWidth = captionMetrics.horizontalAdvance(time);
    painter.setFont(MeetingStyle::caption());
    painter.setPen(MeetingStyle::secondary(palette()));
    painter.drawText(QRect(area.right() - timeWidth + 1, area.top(), timeWidth, area.height()),
                     Qt::AlignVCenter | Qt::AlignRight, time);

    const int titleLeft = area.left() + symbolSize + spacing;
    const int titleWidth = std::max(0, area.right() - timeWidth - spacing - titleLeft);
    const QFontMetrics bodyMetrics(MeetingStyle::body());
    painter.setFont(MeetingStyle::body());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(titleLeft, area.top(), titleWidth, area.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     bodyMetrics.elidedText(m_meeting.title, Qt::ElideRight, titleWidth));
}
