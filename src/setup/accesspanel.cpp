/*
 * Builds the setup panel once, in the constructor, and afterwards only updates it. Clicks are
 * handed to the controller, the setup object or a settings or help page; when either object
 * reports a change, present() reads both again and sets marks, texts, visibility and height from
 * them. No permission state is kept here, so present() can run at any time once all widgets exist.
 * The permission rows are tied to the grants purely by their order.
 */
#include "accesspanel.h"

#include "controller/voice.h"
#include "helpwindow.h"
#include "platform/loginitem.h"
#include "platform/settingspane.h"
#include "setupbutton.h"
#include "setupswitch.h"
#include "ui/altgrnote.h"
#include "ui/divider.h"
#include "ui/palette.h"
#include "ui/typeface.h"
#include "ui/symbolview.h"
#include "ui/textlabel.h"
#include "voicesetup.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr int padding = 23;
// 455 less 23 on either side leaves 409, the width messages are cut to.
constexpr int contentWidth = AccessPanel::fixedWidth - 2 * padding;

// Plain text is forced, so that characters such as < in a message are shown and not read as
// markup.
QLabel *label(const QString &text, const QFont &font, const QColor &colour, bool wrap, QWidget *parent)
{
    QLabel *result = new TextLabel(text, font, colour, parent);
    result->setWordWrap(wrap);
    result->setTextFormat(Qt::PlainText);
    return result;
}

} // namespace

AccessPanel::AccessPanel(Voice &voice, VoiceSetup &setup, QWidget *parent)
    : QWidget(parent), m_voice(&voice), m_setup(&setup)
{
    setFixedWidth(fixedWidth);
    setPalette(Palette::light());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new SymbolView(QStringLiteral("cat.fill"), Palette::orange(), 26, this));
    QFont title = Typeface::sized(23, QFont::Bold);
    header->addWidget(label(tr("Set up Tovask"), title, Palette::ink(), false, this));
    header->addStretch();
    column->addLayout(header);

    column->addWidget(label(tr("Approve each permission in macOS. If asked, reopen Tovask and choose Check "
                               "permissions from the gear menu."),
                            Typeface::sized(13), Palette::muted(), true, this));

    column->addWidget(permissionBox());

    auto *loginRow = new QHBoxLayout;
    m_login = new SetupSwitch(tr("Open at login"), this);
    m_login->setFont(Typeface::sized(13));
    // clicked comes from the user only; setChecked() in present() does not emit it, so showing the
    // controller's value does not switch anything.
    connect(m_login, &QAbstractButton::clicked, this, &AccessPanel::switchLogin);
    loginRow->addWidget(m_login);
    loginRow->addStretch();
    m_review = new SetupButton(tr("Review Login Items"), false, this);
    connect(m_review, &QAbstractButton::clicked, this, [] { LoginItem::openSettings(); });
    loginRow->addWidget(m_review);
    column->addLayout(loginRow);

    // Status, field and note share one parent, so that present() shows or hides them with a single
    // call.
    m_testArea = new QWidget(this);
    auto *test = new QVBoxLayout(m_testArea);
    test->setContentsMargins(0, 0, 0, 0);
    test->setSpacing(16);
    // Status, hint and message start empty; present() fills them at the end of the constructor.
    m_status = label(QString(), Typeface::sized(14, QFont::DemiBold), Palette::ink(), true, m_testArea);
    test->addWidget(m_status);
    m_test = new QLineEdit(m_testArea);
    m_test->setPlaceholderText(tr("Click here and try dictation"));
    m_test->setAccessibleName(tr("Dictation test"));
    m_test->setFont(Typeface::sized(13));
    m_test->setMinimumHeight(30);
    test->addWidget(m_test);
    test->addWidget(label(tr("Test dictation is saved in your local transcript history."),
                          Typeface::sized(10), Palette::muted(), true, m_testArea));
    column->addWidget(m_testArea);

    m_hint = label(QString(), Typeface::sized(13), Palette::muted(), true, this);
    column->addWidget(m_hint);
    m_altGr = AltGrNote::make(Typeface::sized(13), this);
    column->addWidget(m_altGr);

    m_message = label(QString(), Typeface::sized(13), Palette::muted(), true, this);
    column->addWidget(m_message);

    auto *buttons = new QHBoxLayout;
    m_retry = new SetupButton(tr("Retry shortcut"), false, this);
    connect(m_retry, &QAbstractButton::clicked, this, &AccessPanel::retryShortcut);
    buttons->addWidget(m_retry);
    buttons->addStretch();
    m_done = new SetupButton(tr("Done"), true, this);
    connect(m_done, &QAbstractButton::clicked, this, [this] {
        if (m_setup) {
            m_setup->close();
        }
    });
    buttons->addWidget(m_done);
    column->addLayout(buttons);

    // Connected last, since present() touches widgets created all the way through the constructor.
    connect(&voice, &Voice::changed, this, &AccessPanel::present);
    connect(&setup, &VoiceSetup::changed, this, &AccessPanel::present);
    present();
}

QWidget *AccessPanel::permissionBox()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("permissions"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector names this box alone; a rule without it would pass the white rounded background
    // on to the labels and buttons inside.
    box->setStyleSheet(QStringLiteral("#permissions { background-color: white; border-radius: 15px; }"));
    auto *stack = new QVBoxLayout(box);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(7);
    // Each call appends to m_rows, so the order here has to match the order of the grants in
    // present(): accessibility, monitoring, microphone, playback. A row moved or added in one
    // place only would show another permission's state.
    stack->addWidget(permissionRow(tr("Accessibility"), tr("Insert text where you’re typing."),
                                   QStringLiteral("Accessibility")));
    stack->addWidget(permissionRow(tr("Input Monitoring"),
                                   tr("Recognize your dictation shortcut."), QStringLiteral("ListenEvent")));
    stack->addWidget(permissionRow(tr("Microphone"), tr("Hear your voice when you record."),
                                   QStringLiteral("Microphone")));
    stack->addWidget(divider(box));
    stack->addWidget(permissionRow(tr("Mac audio  ·  optional"),
                                   tr("Hear calls and other Mac playback."), QStringLiteral("ScreenCapture")));

    // A widget rather than a bare layout, so that the line can be hidden as a whole and takes no
    // space then.
    m_missing = new QWidget(box);
    auto *missing = new QHBoxLayout(m_missing);
    missing->setContentsMargins(0, 0, 0, 0);
    missing->addWidget(label(tr("Missing in Settings? Use + to add Tovask."),
                             Typeface::sized(12), Palette::muted(), true, m_missing),
                       1);
    // A sound output has no list of programs to add Tovask to; what helps is the help on
    // choosing an output with a monitor.
    auto *help = new SetupButton(tr("Show in Finder"), false, m_missing);
    help->setAccessibleName(tr("Show Tovask in Finder"));
    connect(help, &QAbstractButton::clicked, this,
            [] { HelpWindow::open(SettingsPane::anchor(QStringLiteral("Privacy_ScreenCapture"))); });
    missing->addWidget(help);
    stack->addWidget(m_missing);
    return box;
}

QWidget *AccessPanel::permissionRow(const QString &title, const QString &subtitle, const QString &pane)
{
    auto *row = new QWidget(this);
    row->setFixedHeight(42);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    // Keeps the two widgets present() has to change later; the row widget owns them, the entry
    // only points to them.
    Row entry;
    entry.pane = pane;
    entry.symbol = new SymbolView(QStringLiteral("circle"), Palette::muted(), 18, row);
    line->addWidget(entry.symbol);
    // Title and subtitle keep 3 apart and sit together in the middle of the row,
    // rather than spreading over its height.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addStretch(1);
    texts->addWidget(label(title, Typeface::sized(13, QFont::DemiBold), Palette::ink(), false, row));
    texts->addWidget(label(subtitle, Typeface::sized(12), Palette::muted(), false, row));
    texts->addStretch(1);
    line->addLayout(texts);
    line->addStretch();
    entry.allow = new SetupButton(tr("Allow"), false, row);
    // All the buttons read the same, so a screen reader needs the permission's title to tell them
    // apart.
    entry.allow->setAccessibleName(tr("Allow ") + title);
    // The pane name is copied into the handler, because the reference passed in may be gone by the
    // time of a click.
    connect(entry.allow, &QAbstractButton::clicked, this, [this, pane] {
        if (m_setup) {
            m_setup->ask(pane);
        }
    });
    line->addWidget(entry.allow);
    m_rows.append(entry);
    return row;
}

void AccessPanel::present()
{
    // With either object gone there is nothing to read, and the panel stays as it was last shown.
    if (!m_voice || !m_setup) {
        return;
    }
    const Voice &voice = *m_voice;
    const VoiceAccess &grants = m_setup->grants();
    // Indexed by row, so this list needs an entry for every row permissionBox() adds, in the same
    // order.
    const bool granted[] = {grants.accessibility, grants.monitoring, grants.microphone, grants.playback};
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows.at(i);
        const bool on = granted[i];
        row.symbol->set(on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                        on ? Palette::granted() : Palette::muted());
        row.symbol->setAccessibleName(on ? tr("Allowed") : tr("Needs access"));
        row.allow->setVisible(!on);
    }
    // Follows the playback grant alone, whatever the other three rows show.
    m_missing->setVisible(!grants.playback);

    m_login->setChecked(voice.login());
    m_review->setVisible(m_setup->approval());

    // Exactly one of the test area and the hint is visible: the field appears only when the grants
    // suffice and the controller is listening as well.
    const bool trying = grants.canDictate() && voice.listening();
    m_testArea->setVisible(trying);
    m_status->setText(voice.status());
    m_hint->setVisible(!trying);
    m_hint->setText(voice.restoringOption()
                        ? tr("Tovask will retry both Option keys when the first three permissions are allowed.")
                        : tr("Choose Retry shortcut after granting permission. Allow any helper macOS "
                             "identifies."));

    m_altGr->setVisible(voice.altGr() && !voice.custom());

    // What the panel reported about its own actions stays in the panel.
    const bool own = voice.messageScope() == MessageScope::everywhere ||
                     voice.messageScope() == MessageScope::connection;
    // A message of any other scope becomes empty here, which also hides its label and frees the
    // space.
    const QString message = own ? voice.message() : QString();
    m_message->setVisible(!message.isEmpty());
    // Cut to messageLines, so that a long message cannot push the buttons far down; the label
    // wraps at the same 409 pixels.
    m_message->setText(clamp(message, m_message->font(), contentWidth, messageLines));

    m_retry->setVisible(!voice.custom());
    // Hidden only for a custom shortcut; while the controller is busy or active the button stays
    // in place but cannot be pressed.
    m_retry->setEnabled(!voice.busy() && !voice.active());
    // As tall as the content, whoever sizes the panel (a window, or a renderer).
    // Rows shown or hidden just now: the boxes holding them are measured afresh, not from
    // the sizes their layouts kept (which settle only on the next turn of the event loop).
    for (QWidget *each : findChildren<QWidget *>()) {
        each->updateGeometry();
    }
    // Comes after every visibility and text change above and after the geometry updates, since
    // sizeHint() measures what is visible at this moment.
    setFixedHeight(sizeHint().height());
    update();
}

// Lays the text out line by line and stops at the first line past the limit. With lines = 2,
// "one\ntwo\nthree" keeps "one" and "two", finds a third line, and gives "one\ntwo…". The limit
// must be at least 1, because the last kept line is taken off and rebuilt.
QString AccessPanel::clamp(const QString &text, const QFont &font, int width, int lines)
{
    // Text layout breaks lines only at the Unicode line separator, not at '\n'.
    QString laid = text;
    // One character replaces one, so positions in the layout are positions in this string too.
    laid.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList kept;
    qsizetype rest = 0;
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line's start and length are read, as it decides where
        // the line breaks.
        line.setLineWidth(width);
        // Tested once a further line exists, so a text of exactly the allowed number of lines does
        // not count as cut.
        if (kept.size() == lines) {
            more = true;
            break;
        }
        kept.append(laid.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed());
        // Ends up as the start of the last line kept, from where the elided text is taken again.
        rest = line.textStart();
    }
    layout.endLayout();
    // Text that fits is returned untouched, with its own line breaks and spacing.
    if (!more) {
        return text;
    }
    // The last line kept runs on to the end of its paragraph, elided to fit.
    kept.removeLast();
    const qsizetype end = laid.indexOf(QChar::LineSeparator, rest);
    // Up to the next separator, or with -1 to the end of the text when this is the last paragraph.
    const QString remainder = laid.mid(rest, end < 0 ? -1 : end - rest);
    // The ellipsis is added even when the paragraph itself fits, because whole paragraphs after it
    // may have been dropped. If the line is then too wide, eliding shortens it to the width.
    kept.append(QFontMetrics(font).elidedText(remainder.simplified() + QStringLiteral("…"), Qt::ElideRight, width));
    return kept.join(u'\n');
}

QSize AccessPanel::sizeHint() const
{
    const QLayout *column = layout();
    // Wrapped labels grow taller as the panel narrows, so the height is asked for at the fixed
    // width; the plain size hint serves only when nothing in the layout depends on width.
    const int height = column->hasHeightForWidth() ? column->heightForWidth(fixedWidth) : column->sizeHint().height();
    return {fixedWidth, height};
}

void AccessPanel::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Palette::paper());
}

void AccessPanel::retryShortcut()
{
    if (!m_voice) {
        return;
    }
    Voice &voice = *m_voice;
    // Hands the controller its own current settings again, except that while the Option keys are
    // being restored, either Option is asked for regardless of the present setting.
    voice.configure(true, voice.toggle(), voice.liveTyping(),
                    voice.restoringOption() ? true : voice.eitherOption(), std::nullopt);
}

// The click has already flipped the switch on screen, so it must be set back if the controller did
// not take the change over. The setup object is refreshed after setLogin(), and its approval()
// then decides whether the review button shows.
void AccessPanel::switchLogin(bool on)
{
    if (m_voice) {
        m_voice->setLogin(on);
    }
    if (m_setup) {
        m_setup->refresh();
    }
    // The switch shows the controller's value, whatever the click asked for.
    present();
}
