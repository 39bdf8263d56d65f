/*
 * Lets the user type a title or take one from the calendar, and hands the choice to a callback.
 * The constructor builds the widgets once; showMeetings() starts a read through Background::run,
 * whose outcome comes back through applyLoad() or applyFailure(). These store it in the members
 * for meetings, message and unreadable calendars, and refresh() turns that state into rows, labels
 * and the visible page. A change to that state must therefore be followed by refresh(), while a
 * change of the field's text needs only markRows().
 */
#include "meetingform.h"

#include "bridge/background.h"
#include "meetings/meetingrow.h"
#include "meetings/meetingstyle.h"
#include "ui/symbol.h"
#include "platform/calendarsource.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// These texts are only marked for extraction here and are looked up by tr() when used, so the
// context string has to stay equal to the class name.
const char *const privacyNote =
    QT_TRANSLATE_NOOP("MeetingForm", "Only titles and times appear here. Your calendar stays on this Mac.");
const char *const nothingFound = QT_TRANSLATE_NOOP("MeetingForm", "No current or upcoming meetings in the next 24 hours.");
const char *const accessMissing = QT_TRANSLATE_NOOP(
    "MeetingForm", "Allow calendar access in System Settings → Privacy & Security → Calendars, or type a title above.");
const char *const unavailable = QT_TRANSLATE_NOOP("MeetingForm", "Calendar unavailable. Try again or type a title above.");

// A small spinning activity indicator.
class Spinner final : public QWidget
{
public:
    explicit Spinner(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(16, 16);
        auto *timer = new QTimer(this);
        timer->setInterval(80);
        QObject::connect(timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % ticks;
            update();
        });
        timer->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        const QColor base = palette().color(QPalette::WindowText);
        for (int i = 0; i < ticks; ++i) {
            QColor colour = base;
            // The tick numbered m_step is the faintest and the one before it the strongest. With
            // m_step 3, tick 3 gets alpha 0.15 and tick 2 gets (2 - 3 + 8) % 8 = 7, so about 0.76.
            // Without the added ticks the remainder could be negative.
            colour.setAlphaF(0.15f + 0.7f * static_cast<float>((i - m_step + ticks) % ticks) / ticks);
            painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
            const double angle = 2 * M_PI * i / ticks;
            painter.drawLine(QPointF(3.5 * std::cos(angle), 3.5 * std::sin(angle)),
                             QPointF(7 * std::cos(angle), 7 * std::sin(angle)));
        }
    }

private:
    static constexpr int ticks = 8;
    int m_step = 0;
};

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.15f);
    palette.setColor(QPalette::WindowText, colour);
    line->setPalette(palette);
    return line;
}

void secondaryText(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, MeetingStyle::secondary(palette));
    label->setPalette(palette);
}

} // namespace

// Both callbacks are called without a check, so neither may be empty. The message starts as the
// privacy note, which remains the message until a read ends with one of its own.
MeetingForm::MeetingForm(const QString &draft, std::shared_ptr<const CalendarSource> source,
                         std::function<void(std::optional<QString>)> save, std::function<void()> cancel,
                         QWidget *parent)
    : QWidget(parent), m_source(std::move(source)), m_save(std::move(save)), m_cancel(std::move(cancel)),
      m_message(tr(privacyNote))
{
    setFixedSize(width, height);
    setFont(MeetingStyle::body());
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(14);

    m_field = new QLineEdit(draft, this);
    m_field->setObjectName(QStringLiteral("title"));
    m_field->setPlaceholderText(tr("Enter a meeting title"));
    m_field->setAccessibleName(tr("Next transcript title"));
    m_field->setFont(MeetingStyle::large());
    m_field->setMinimumHeight(30);
    // Room between the text and the frame, as the other windows' fields have.
    m_field->setTextMargins(MeetingStyle::fieldMargins);
    stack->addWidget(m_field);

    auto *note = new QLabel(tr("This title applies once. Start transcription separately in the menu bar."), this);
    note->setFont(MeetingStyle::callout());
    note->setWordWrap(true);
    secondaryText(note);
    stack->addWidget(note);
    stack->addWidget(divider(this));

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *symbol = new QLabel(this);
    symbol->setPixmap(Symbol::pixmap(QStringLiteral("calendar"), 15, palette().color(QPalette::WindowText),
                                     devicePixelRatioF()));
    auto *heading = new QLabel(tr("Next 24 hours"), this);
    heading->setFont(MeetingStyle::headline());
    m_showButton = new QPushButton(tr("Show meetings"), this);
    m_showButton->setObjectName(QStringLiteral("show"));
    m_showButton->setAutoDefault(false);
    header->addWidget(symbol);
    header->addWidget(heading);
    header->addStretch(1);
    header->addWidget(m_showButton);
    stack->addLayout(header);

    m_area = new QStackedWidget(this);
    m_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_loadingPage = new QWidget(m_area);
    m_loadingPage->setObjectName(QStringLiteral("loading"));
    auto *loadingLayout = new QHBoxLayout(m_loadingPage);
    loadingLayout->setSpacing(8);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new Spinner(m_loadingPage));
    loadingLayout->addWidget(new QLabel(tr("Reading calendars…"), m_loadingPage));
    loadingLayout->addStretch(1);
    m_area->addWidget(m_loadingPage);

    auto *scroll = new QScrollArea(m_area);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar only when the meetings do not fit; the rows take the keyboard, not the area.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFocusPolicy(Qt::NoFocus);
    m_listPage = scroll;
    auto *content = new QWidget(scroll);
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(5);
    // The stretch stays the last item: it pushes the rows to the top, and refresh() inserts each
    // row just before it.
    m_list->addStretch(1);
    scroll->setWidget(content);
    m_area->addWidget(scroll);

    m_messageLabel = new QLabel(m_area);
    m_messageLabel->setObjectName(QStringLiteral("message"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setContentsMargins(35, 0, 35, 0);
    secondaryText(m_messageLabel);
    m_area->addWidget(m_messageLabel);
    stack->addWidget(m_area, 1);
    m_unreadableLabel = new QLabel(this);
    m_unreadableLabel->setObjectName(QStringLiteral("unreadable"));
    m_unreadableLabel->setFont(MeetingStyle::caption());
    m_unreadableLabel->setWordWrap(true);
    secondaryText(m_unreadableLabel);
    stack->addWidget(m_unreadableLabel);
    stack->addWidget(divider(this));

    auto *buttons = new QHBoxLayout;
    auto *useDefault = new QPushButton(tr("Use default title"), this);
    auto *cancelButton = new QPushButton(tr("Cancel"), this);
    m_useTitle = new QPushButton(tr("Use title"), this);
    // In a dialog, a focused button with autoDefault would take the Enter key from "Use title".
    // The width is measured from the present text, so the show button keeps room for "Show
    // meetings" while it reads "Refresh".
    for (QPushButton *button : {useDefault, cancelButton, m_useTitle, m_showButton}) {
        button->setAutoDefault(false);
        // The label keeps its distance from the border, however long it is.
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 2 * MeetingStyle::buttonPadding);
    }
    m_useTitle->setDefault(true);
    buttons->addWidget(useDefault);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(m_useTitle);
    stack->addLayout(buttons);

    connect(m_showButton, &QPushButton::clicked, this, &MeetingForm::showMeetings);
    connect(useDefault, &QPushButton::clicked, this, [this] { m_save(std::nullopt); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { m_cancel(); });
    connect(m_useTitle, &QPushButton::clicked, this, &MeetingForm::useTitle);
    connect(m_field, &QLineEdit::textChanged, this, &MeetingForm::markRows);
    connect(m_field, &QLineEdit::returnPressed, this, &MeetingForm::useTitle);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { m_cancel(); });
    // Return and the keypad's Enter are separate keys in Qt. This context lets them confirm from
    // any focused widget within the form.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *confirm = new QShortcut(QKeySequence(key), this);
        confirm->setContext(Qt::WidgetWithChildrenShortcut);
        connect(confirm, &QShortcut::activated, this, &MeetingForm::useTitle);
    }
    refresh();
}

// Only asks the read to end and does not wait for it. The work holds its own share of the source
// and its own token, so it does not need the form.
MeetingForm::~MeetingForm()
{
    stop();
}

QString MeetingForm::draft() const
{
    return m_field->text();
}

// m_loading stays true and the loading page stays up until the result is delivered. With no read
// running, m_request is empty and nothing happens.
void MeetingForm::stop()
{
    if (m_request) {
        m_request->request_stop();
    }
}

void MeetingForm::showMeetings()
{
    if (m_loading) {
        return;
    }
    // The old list goes first, so a read that fails or is cancelled ends on the message page
    // rather than on outdated meetings.
    m_meetings.clear();
    m_loading = true;
    // A stop request cannot be taken back, so each read gets a new stop source and is not affected
    // by an earlier stop().
    m_request.emplace();
    const std::stop_token token = m_request->get_token();
    refresh();
    Background::run(
        this,
        [source = m_source, token] {
            QStringList unreadable;
            auto meetings = Meeting::load(*source, token, QDateTime::currentDateTimeUtc(), &unreadable);
            return std::pair(std::move(meetings), std::move(unreadable));
        },
        [this, token](Outcome<std::pair<std::optional<std::vector<Meeting>>, QStringList>> outcome) {
            if (outcome.ok()) {
                auto &[meetings, unreadable] = outcome.value();
                // The token is asked again here, since stop() may have been called after load()
                // last checked it.
                applyLoad(std::move(meetings), std::move(unreadable), token.stop_requested());
            } else {
                applyFailure();
            }
        });
}

// An empty optional means that there is no calendar to read, an empty list that nothing suitable
// was found. A cancelled read changes neither the message nor the unreadable calendars, so the
// message page shows its earlier text.
void MeetingForm::applyLoad(std::optional<std::vector<Meeting>> meetings, QStringList unreadable, bool cancelled)
{
    m_request.reset();
    if (!cancelled) {
        m_unreadable = std::move(unreadable);
        if (meetings) {
            m_meetings = std::move(*meetings);
            m_message = tr(nothingFound);
        } else {
            m_message = tr(accessMissing);
        }
    }
    m_loading = false;
    refresh();
}

void MeetingForm::applyFailure()
{
    m_request.reset();
    m_message = tr(unavailable);
    m_unreadable.clear();
    m_loading = false;
    refresh();
}

void MeetingForm::useTitle()
{
    const QString title = Meeting::name(m_field->text());
    if (!title.isEmpty()) {
        m_save(title);
    }
}

// Rebuilds the rows from scratch and deletes the old ones at once, so it must not run from a row's
// own signal. A click only sets the field's text, which leads to markRows() and leaves the rows
// alive.
void MeetingForm::refresh()
{
    m_showButton->setText(m_meetings.empty() ? tr("Show meetings") : tr("Refresh"));
    m_showButton->setEnabled(!m_loading);

    for (MeetingRow *row : m_rows) {
        delete row;
    }
    m_rows.clear();
    for (const Meeting &meeting : m_meetings) {
        auto *row = new MeetingRow(meeting, m_list->parentWidget());
        connect(row, &MeetingRow::clicked, this, [this, title = meeting.title] { m_field->setText(title); });
        // Deleting the old rows also took them out of the layout, leaving the stretch. So count()
        // is 1 for the first row, which goes to index 0, and 2 for the second, which goes to index
        // 1.
        m_list->insertWidget(m_list->count() - 1, row);
        m_rows.push_back(row);
    }
    markRows();

    m_messageLabel->setText(m_message);
    // The others were read; the user learns which calendar is missing from the list.
    m_unreadableLabel->setText(m_unreadable.join(u' '));
    m_unreadableLabel->setVisible(!m_loading && !m_unreadable.isEmpty());
    m_area->setCurrentWidget(m_loading ? m_loadingPage : !m_meetings.empty() ? m_listPage : m_messageLabel);
}

// Compares the text as typed, not cleaned: "Planning" with a space after it marks no row titled
// "Planning", yet the button stays enabled. Meetings that share a title are marked together.
void MeetingForm::markRows()
{
    const QString text = m_field->text();
    for (MeetingRow *row : m_rows) {
        row->setMarked(text == row->meeting().title);
    }
    m_useTitle->setEnabled(!Meeting::name(text).isEmpty());
}
