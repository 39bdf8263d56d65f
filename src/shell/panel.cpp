/*
 * Builds the panel: a fixed header over a scrolling body that shows either the transcription
 * controls or the settings, with the message line beneath. Clicks go to the controller, whose
 * changed signal leads back to sync(); that redraws the widgets from the controller's state, fits
 * the panel's height to them and returns a lost keyboard focus. The view shown, the height limit
 * and the parked focus are the panel's own state. Closing is left to the owner, through the
 * controller's dismiss callback.
 */
#include "panel.h"

#include "controller/voice.h"
#include "ui/divider.h"
#include "liveclock.h"
#include "menupresentation.h"
#include "messageline.h"
#include "minimizebutton.h"
#include "ui/palette.h"
#include "ui/scrollbody.h"
#include "settingsview.h"
#include "setup/helpwindow.h"
#include "shellbutton.h"
#include "ui/typeface.h"
#include "ui/spinner.h"
#include "statusrow.h"
#include "ui/symbolview.h"
#include "ui/textlabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The height of a one-line row of size 12 text beside a small symbol.
constexpr int lineRow = 15;
// How far the body reaches into the right padding, for its scroll bar 6 beside the content.
constexpr int gutter = 6 + ScrollBody::barWidth + ScrollBody::barInset;

// The colour is taken by value, so the caller's palette entry keeps its own alpha.
QColor withAlpha(QColor colour, float alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

} // namespace

// The controller is kept by reference and has to outlive the panel. Header, controls, settings and
// message must exist before the first sync(), because redraw() and bodyHeight() use them without
// checking.
Panel::Panel(Voice &voice, double bodyHeightLimit, bool settings, Permissions &permissions, QWidget *parent)
    : QWidget(parent), m_voice(voice), m_bodyHeightLimit(bodyHeightLimit), m_settings(settings)
{
    setObjectName(QStringLiteral("panel"));
    setFont(Typeface::sized(13));
    // The message is selected in a pale orange, its text staying ink.
    QPalette colours = Palette::light();
    colours.setColor(QPalette::Highlight, withAlpha(Palette::orange(), 0.35f));
    colours.setColor(QPalette::HighlightedText, Palette::ink());
    setPalette(colours);

    auto *stack = new QVBoxLayout(this);
    // The body's scroll bar sits in the right padding, beside the content.
    stack->setContentsMargins(padding, padding, padding - gutter, padding);
    stack->setSpacing(16);
    stack->addWidget(buildHeader());

    // The right margin above is smaller by the gutter, so the body spans the content column of
    // width - 2 * padding plus the gutter.
    m_body = new ScrollBody(width - 2 * padding, gutter, this);
    m_body->setObjectName(QStringLiteral("body"));
    // Tab goes from control to control; the scroll area follows and is no stop of its own.
    m_body->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget;
    content->setFixedWidth(m_body->columnWidth());
    content->setAutoFillBackground(false);
    auto *contentStack = new QVBoxLayout(content);
    contentStack->setContentsMargins(0, 0, 0, 0);
    contentStack->setSpacing(16);
    m_controls = buildControls();
    contentStack->addWidget(m_controls);
    m_settingsView = new SettingsView(voice, permissions, content);
    connect(m_settingsView, &SettingsView::dismissRequested, this, &Panel::dismiss);
    contentStack->addWidget(m_settingsView);
    m_message = new MessageLine(content);
    m_message->setObjectName(QStringLiteral("message"));
    // Cut to its lines at the column's width from the start, so the body's height is
    // known before the panel is first laid out.
    m_message->setFixedWidth(m_body->columnWidth());
    contentStack->addWidget(m_message);
    // Spare height collects below the message, so the views stay at the top of a body taller than
    // its content.
    contentStack->addStretch(1);
    // The content was created without a parent; the scroll area takes it over here, after its
    // layout has been installed.
    m_body->setWidget(content);
    stack->addWidget(m_body);

    // Escape and Ctrl+M take the same way out as the minimize button, whichever control of the
    // window has the keyboard.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &Panel::dismiss);
    auto *minimize = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this);
    connect(minimize, &QShortcut::activated, this, &Panel::dismiss);

    connect(&voice, &Voice::changed, this, &Panel::sync);
    connect(qApp, &QApplication::focusChanged, this, &Panel::focusMoved);
    // The signal tells only of later changes, so the current state is drawn once by hand.
    sync();
}

Panel::~Panel()
{
    // Destroying the widgets moves the focus; this panel is no longer there to hear of it.
    disconnect(qApp, &QApplication::focusChanged, this, &Panel::focusMoved);
}

QWidget *Panel::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(headerHeight);
    auto *row = new QHBoxLayout(header);
    // The panel's right margin was narrowed for the scroll bar; the header adds the gutter back so
    // that its buttons line up with the content's right edge.
    row->setContentsMargins(0, 0, gutter, 0);
    row->setSpacing(9);
    row->addWidget(new SymbolView(QStringLiteral("cat.fill"), Palette::orange(), 20, header));
    auto *title = new TextLabel(QStringLiteral("tovask"), Typeface::title(23), Palette::ink(), header);
    title->setObjectName(QStringLiteral("title"));
    row->addWidget(title);
    row->addStretch(1);
    m_spinner = new Spinner(header);
    m_spinner->setObjectName(QStringLiteral("spinner"));
    row->addWidget(m_spinner);
    m_settingsButton = new ShellButton(QString(), QStringLiteral("gearshape"), header);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    m_settingsButton->setFixedSize(28, 28);
    m_settingsButton->setSymbolSize(16);
    m_settingsButton->setCentered(true);
    // One button goes both ways; redraw() changes its symbol and tooltip to suit the view.
    connect(m_settingsButton, &QAbstractButton::clicked, this, [this] { setSettings(!m_settings); });
    row->addWidget(m_settingsButton);
    m_minimize = new MinimizeButton(header);
    connect(m_minimize, &QAbstractButton::clicked, this, &Panel::dismiss);
    row->addWidget(m_minimize);
    return header;
}

// Creates the widgets with what stays fixed and leaves to redraw() whatever depends on the
// controller's state. The returned widget has no parent until the caller adds it to a layout.
QWidget *Panel::buildControls()
{
    auto *controls = new QWidget;
    controls->setObjectName(QStringLiteral("controls"));
    auto *stack = new QVBoxLayout(controls);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    m_status = new StatusRow(controls);
    m_status->setObjectName(QStringLiteral("status"));
    connect(m_status, &QAbstractButton::clicked, this, [this] { setSettings(true); });
    stack->addWidget(m_status);

    auto *live = new QWidget(controls);
    auto *liveRow = new QHBoxLayout(live);
    liveRow->setContentsMargins(0, 0, 0, 0);
    liveRow->addWidget(
        new TextLabel(tr("Live transcription"), Typeface::sized(14, QFont::DemiBold), Palette::ink(), live));
    liveRow->addStretch(1);
    // The word and the clock share the right end of the row; redraw() shows at most one of them,
    // and neither outside a session.
    m_paused = new TextLabel(tr("Paused"), Typeface::sized(14, QFont::DemiBold), Palette::muted(), live);
    m_paused->setObjectName(QStringLiteral("paused"));
    liveRow->addWidget(m_paused);
    m_clock = new LiveClock(live);
    m_clock->setObjectName(QStringLiteral("clock"));
    liveRow->addWidget(m_clock);
    stack->addWidget(live);

    auto *selector = new QWidget(controls);
    auto *selectorStack = new QVBoxLayout(selector);
    selectorStack->setContentsMargins(0, 0, 0, 0);
    selectorStack->setSpacing(9);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(7);
    for (std::size_t i = 0; i < allSources.size(); ++i) {
        const Source source = allSources[i];
        auto *button = new ShellButton(name(source), symbol(source), selector);
        button->setObjectName(QStringLiteral("source.") + raw(source));
        button->setAccessibleName(name(source));
        button->setArrangement(ShellButton::Arrangement::column);
        button->setSpacing(6);
        button->setSymbolSize(17);
        button->setFont(Typeface::sized(12, QFont::Medium));
        button->setRadius(12);
        button->setFixedHeight(66);
        // With the hint ignored and equal stretch below, the buttons share the row evenly, however
        // long their names are.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setCheckable(true);
        // A checkable button flips its check on a click, so clicking the chosen source would
        // uncheck it. The sync() sets the checks again from the controller.
        connect(button, &QAbstractButton::clicked, this, [this, source] {
            m_voice.setSource(source);
            sync();
        });
        buttons->addWidget(button, 1);
        // The index pairs this button with allSources[i]; redraw() relies on the same order to
        // find the selected one.
        m_sources[i] = button;
    }
    selectorStack->addLayout(buttons);
    m_note = new TextLabel(QString(), Typeface::sized(11.5), Palette::muted(), selector);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setWordWrap(true);
    // As tall as the longest note, so that the controls below stay where they are when
    // another source is chosen.
    int noteHeight = 0;
    // The notes are set here only to be measured at the column's width; redraw() puts in the one
    // for the chosen source.
    for (const Source source : allSources) {
        m_note->setText(note(source));
        noteHeight = std::max(noteHeight, m_note->heightForWidth(width - 2 * padding));
    }
    m_note->setMinimumHeight(noteHeight);
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    selectorStack->addWidget(m_note);
    stack->addWidget(selector);

    m_titleRow = new QWidget(controls);
    m_titleRow->setObjectName(QStringLiteral("titleRow"));
    auto *titleRow = new QHBoxLayout(m_titleRow);
    titleRow->setContentsMargins(0, 0, 0, 0);
    m_title = new ShellButton(QString(), QStringLiteral("calendar"), m_titleRow);
    m_title->setObjectName(QStringLiteral("nextTitle"));
    // This button serves as a label with a symbol: mouse events pass it by, so a click cannot
    // press it.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setCursor(Qt::ArrowCursor);
    m_title->setFont(Typeface::sized(12));
    m_title->setSymbolSize(13);
    m_title->setTextColor(Palette::muted());
    m_title->setSymbolColor(Palette::muted());
    // A long title is shortened to the room beside the clear button, never widening the body.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The row and the bottom row are no taller than their text, so that the controls still
    // fit the body with the title shown and nothing is cut at its bottom edge.
    m_title->setFixedHeight(lineRow);
    titleRow->addWidget(m_title, 1);
    m_clearTitle = new ShellButton(QString(), QStringLiteral("xmark.circle"), m_titleRow);
    m_clearTitle->setObjectName(QStringLiteral("clearTitle"));
    m_clearTitle->setAccessibleName(tr("Clear title"));
    m_clearTitle->setSymbolSize(14);
    m_clearTitle->setFixedSize(lineRow + 1, lineRow);
    m_clearTitle->setSymbolColor(Palette::muted());
    // No title is std::nullopt, not an empty string: redraw() hides the row by has_value().
    connect(m_clearTitle, &QAbstractButton::clicked, this, [this] { m_voice.setNextTitle(std::nullopt); });
    titleRow->addWidget(m_clearTitle);
    stack->addWidget(m_titleRow);

    m_actionRow = new QWidget(controls);
    m_actionRow->setObjectName(QStringLiteral("actionRow"));
    auto *actions = new QHBoxLayout(m_actionRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    m_pause = new ShellButton(QString(), QStringLiteral("pause.fill"), m_actionRow);
    m_pause->setObjectName(QStringLiteral("pause"));
    m_pause->setFixedSize(44, 42);
    m_pause->setCentered(true);
    m_pause->setSymbolSize(16);
    m_pause->setRadius(12);
    m_pause->setFill(withAlpha(Palette::ink(), 0.07f));
    // The command is chosen from the state at the moment of the click, not from the symbol last
    // drawn.
    connect(m_pause, &QAbstractButton::clicked, this,
            [this] { m_voice.control(m_voice.paused() ? QStringLiteral("resume") : QStringLiteral("pause")); });
    actions->addWidget(m_pause);
    m_primary = new ShellButton(QString(), QString(), m_actionRow);
    m_primary->setObjectName(QStringLiteral("primary"));
    m_primary->setFixedHeight(42);
    m_primary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_primary->setCentered(true);
    m_primary->setSpacing(7);
    m_primary->setSymbolSize(15);
    m_primary->setRadius(12);
    m_primary->setFill(Palette::ink());
    m_primary->setTextColor(Qt::white);
    m_primary->setSymbolColor(Qt::white);
    m_primary->setFont(Typeface::sized(14, QFont::DemiBold));
    // The cases follow the order of the button's label in redraw(): a live session can be stopped
    // even if the service is missing, and only without a session does a missing service lead to
    // the help. Change both places together.
    connect(m_primary, &QAbstractButton::clicked, this, [this] {
        if (m_voice.active()) {
            m_voice.control(QStringLiteral("stop"));
        } else if (m_voice.serviceMissing()) {
            // Nothing can start without the service: the help says how to install it.
            dismiss();
            HelpWindow::open(QStringLiteral("the-tovask-service"));
        } else {
            m_voice.start();
        }
    });
    actions->addWidget(m_primary, 1);
    stack->addWidget(m_actionRow);

    stack->addWidget(divider(controls));

    m_bottomRow = new QWidget(controls);
    m_bottomRow->setObjectName(QStringLiteral("bottomRow"));
    auto *bottom = new QHBoxLayout(m_bottomRow);
    bottom->setContentsMargins(0, 0, 0, 0);
    m_workspace = new ShellButton(QString(), QStringLiteral("text.alignleft"), m_bottomRow);
    m_workspace->setObjectName(QStringLiteral("workspace"));
    m_workspace->setFont(Typeface::sized(12.5, QFont::Medium));
    m_workspace->setSymbolSize(13);
    m_workspace->setFixedHeight(lineRow + 3);
    // A live session comes first, then the recent one, which may be absent; redraw() labels these
    // three cases "View live", "Last transcript" and "Workspace".
    connect(m_workspace, &QAbstractButton::clicked, this,
            [this] { m_voice.open(m_voice.active() ? m_voice.active() : m_voice.recent()); });
    bottom->addWidget(m_workspace);
    bottom->addStretch(1);
    m_openFile = new ShellButton(tr("Open file"), QStringLiteral("folder"), m_bottomRow);
    m_openFile->setObjectName(QStringLiteral("openFile"));
    m_openFile->setFont(Typeface::sized(12.5, QFont::Medium));
    m_openFile->setSymbolSize(13);
    m_openFile->setFixedHeight(lineRow + 3);
    connect(m_openFile, &QAbstractButton::clicked, this, [this] { m_voice.importMedia(); });
    bottom->addWidget(m_openFile);
    stack->addWidget(m_bottomRow);
    return controls;
}

void Panel::focusMoved(QWidget *old, QWidget *now)
{
    // A control that is disabled while the command it started runs loses the keyboard;
    // it gets it back once it is enabled again, unless the user has moved on.
    if (old && isAncestorOf(old) && !old->isEnabled()) {
        m_parked = old;
        // Where the keyboard went when the control was disabled, possibly nowhere (null). Focus
        // arriving there or back at the parked control keeps the parking; a move to anything else
        // ends it.
        m_parkedFor = now;
    } else if (m_parked && now != m_parked && now != m_parkedFor) {
        m_parked = nullptr;
    }
}

// Runs at the end of sync(), when redraw() has settled what is enabled and visible. A control that
// is still disabled or hidden stays parked for a later sync(). The keyboard is taken back only if
// nothing has it, if it is still where it went at the parking, or if it is outside the panel.
void Panel::restoreFocus()
{
    if (!m_parked || !m_parked->isEnabled() || !m_parked->isVisibleTo(this)) {
        return;
    }
    QWidget *now = QApplication::focusWidget();
    if (now == nullptr || now == m_parkedFor || !isAncestorOf(now)) {
        QWidget *control = m_parked;
        // Unparked before setFocus(), whose focusChanged signal runs focusMoved(); that keeps the
        // parking when the focus arrives at the parked control itself.
        m_parked = nullptr;
        control->setFocus(Qt::OtherFocusReason);
    }
}

// Follows the focus chain, a ring through the window's widgets in Tab order, until it comes back
// to the view. If no control in the view qualifies, the focus stays where it is.
void Panel::focusFirst(QWidget *view)
{
    for (QWidget *next = view->nextInFocusChain(); next && next != view; next = next->nextInFocusChain()) {
        // Visibility is asked relative to the panel, so this also works while the panel itself is
        // hidden. The policy is tested by its bit, since Qt::StrongFocus includes Qt::TabFocus.
        if (view->isAncestorOf(next) && next->isVisibleTo(this) && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void Panel::setSettings(bool open)
{
    if (open == m_settings) {
        return;
    }
    // The keyboard was in the view that goes away (the status row opens the settings):
    // it moves on to the first control of the one that comes.
    QWidget *focused = QApplication::focusWidget();
    // Read before sync(), because hiding the old view takes the keyboard away from the controls in
    // it.
    const bool inBody = focused && m_body->isAncestorOf(focused);
    m_settings = open;
    if (open) {
        m_voice.loadInputs();
    }
    sync();
    // Only after sync() is the new view visible, and focusFirst() passes over hidden controls. A
    // keyboard that was in the header stays there.
    if (inBody) {
        focusFirst(open ? static_cast<QWidget *>(m_settingsView) : m_controls);
    }
}

// Makes a panel kept from an earlier opening look like a new one, with the height limit of the
// screen it opens on now. Menu::show() calls it before presenting the popover.
void Panel::reset(double bodyHeightLimit)
{
    m_bodyHeightLimit = bodyHeightLimit;
    m_settings = false;
    // Forgotten before the sync() below, which could otherwise return the keyboard to a control
    // from the last opening.
    m_parked = nullptr;
    if (QWidget *focused = focusWidget()) {
        focused->clearFocus();
    }
    // Forgetting the shown message makes the current one news again, revealed as on a new panel.
    m_message->setMessage(QString());
    m_message->setSelection(0, 0);
    sync();
    m_body->verticalScrollBar()->setValue(0);
}

int Panel::bodyHeight() const
{
    // Within the screen's limit: the view's usual height at least, and room for the view
    // and a one-line message, so that the panel does not change size for a short message
    // or a live session; taller when the content needs it.
    const int limit = int(std::floor(m_bodyHeightLimit));
    const int column = m_body->columnWidth();
    const auto heightOf = [column](const QWidget *widget) {
        // heightForWidth() is negative for a widget whose height does not depend on its width; the
        // size hint counts then.
        const int height = widget->heightForWidth(column);
        return height < 0 ? widget->sizeHint().height() : height;
    };
    // A steady panel has room for either view.
    const int view = m_steady ? std::max(heightOf(m_settingsView), heightOf(m_controls))
                              : heightOf(m_settings ? static_cast<const QWidget *>(m_settingsView) : m_controls);
    // Measured from a sample letter, so the room for a message is kept even while there is none.
    const int oneLine =
        m_message->fontMetrics().boundingRect(QRect(0, 0, column, 1000), Qt::TextWordWrap, QStringLiteral("M")).height();
    // For example, a controls view 300 tall and a line of 15 need 300 + 16 + 15 = 331, which beats
    // the usual 320.
    const int usual = std::max(int(std::floor(MenuPresentation::bodyHeight(m_bodyHeightLimit, m_settings || m_steady))),
                               view + 16 + oneLine);
    // The limit is applied last and wins over the rest: with 331 usual and content of 370, a limit
    // of 952 gives 370 and a limit of 340 gives 340, the remainder being reached by scrolling.
    return std::min(std::max(heightOf(m_body->widget()), usual), limit);
}

// Returns whether the panel's size changed, so that callers emit resized() only when there is
// something to follow.
bool Panel::applySize()
{
    const QSize before = size();
    const int body = bodyHeight();
    m_body->setFixedHeight(body);
    // The 16 is the spacing of the outer layout between header and body; if one changes, the other
    // has to change too, or the parts no longer add up to the fixed height.
    setFixedSize(width, padding * 2 + headerHeight + 16 + body);
    return size() != before;
}

// While steady, bodyHeight() allows for the taller of the two views, so switching between them
// does not by itself resize the panel.
void Panel::setSteady(bool steady)
{
    m_steady = steady;
    if (applySize()) {
        Q_EMIT resized();
    }
}

// What closing means is up to the callback's owner: Menu hides the popover, or minimizes the
// window when there is no tray. The callback may be empty, as it is once Menu's destructor has
// cleared it.
void Panel::dismiss()
{
    if (m_voice.dismiss) {
        m_voice.dismiss();
    }
}

// The order matters: redraw() sets the texts and visibility that applySize() measures, and the
// enabled states that restoreFocus() checks.
void Panel::sync()
{
    redraw(m_voice);
    if (applySize()) {
        Q_EMIT resized();
    }
    restoreFocus();
}

// Copies the controller's state into the widgets without changing the controller. Header and
// message are updated for both views; the controls only while they are shown, and setSettings()
// syncs on the way back so that they catch up.
void Panel::redraw(const Voice &v)
{
    const bool live = v.active().has_value();

    m_spinner->setVisible(v.working());
    m_settingsButton->setSymbol(m_settings ? QStringLiteral("chevron.backward") : QStringLiteral("gearshape"));
    m_settingsButton->setAccessibleName(m_settings ? tr("Back") : tr("Settings"));
    m_settingsButton->setToolTip(m_settings ? tr("Back to transcription") : tr("Settings"));
    m_minimize->setToolTip(live ? tr("Minimize to menu bar (Ctrl+M). Recording continues.")
                                : tr("Minimize to menu bar (Ctrl+M)"));

    m_controls->setVisible(!m_settings);
    m_settingsView->setVisible(m_settings);
    // Compared before setMessage() replaces the old text. A sync() with an unchanged message is no
    // news, so it does not scroll the body away from where the user left it.
    const bool news = !v.message().isEmpty() && v.message() != m_message->message();
    m_message->setMessage(v.message());
    m_message->setVisible(!v.message().isEmpty());
    if (news) {
        // Feedback below the fold would go unseen.
        m_body->reveal(m_message);
    }
    if (m_settings) {
        return;
    }

    m_status->setText(v.status());
    m_status->setAccessibleName(v.status());
    // Access that is still needed outranks listening, so the dot stays orange until both
    // conditions are met.
    m_status->setDot(v.listening() && !v.needsAccess() ? Palette::listening() : Palette::orange());

    m_paused->setVisible(live && v.paused());
    m_clock->setVisible(live && !v.paused());
    m_clock->setStart(v.started());

    for (std::size_t i = 0; i < allSources.size(); ++i) {
        ShellButton *button = m_sources[i];
        const bool selected = allSources[i] == v.source();
        button->setChecked(selected);
        // The source is locked during a session and while a command runs; the selected button
        // keeps its highlight all the same.
        button->setEnabled(!live && !v.working());
        button->setSymbolColor(selected ? Palette::orange() : Palette::muted());
        button->setFill(selected ? withAlpha(Palette::orange(), 0.10f) : QColor(Qt::white));
        button->setOutline(selected ? Palette::orange() : withAlpha(Palette::ink(), 0.13f), selected ? 1.5 : 1);
    }
    m_note->setText(note(v.source()));

    // The title belongs to the next session, so its row is hidden while one is live, even if a
    // title is set.
    m_titleRow->setVisible(v.nextTitle().has_value() && !live);
    m_title->setText(v.nextTitle().value_or(QString()));
    m_clearTitle->setEnabled(!v.working() && !v.dictating());

    // Disabling the row disables both buttons in it. Dictation blocks a start but not a live
    // session: dictating without a session turns the row off, dictating during one leaves pause
    // and stop usable unless a command is running.
    m_actionRow->setEnabled(!v.working() && !(v.dictating() && !live));
    m_pause->setVisible(live);
    m_pause->setSymbol(v.paused() ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    m_pause->setAccessibleName(v.paused() ? tr("Resume") : tr("Pause"));
    // Never true during a session, so the button still offers to stop if the service goes missing
    // meanwhile.
    const bool install = !live && v.serviceMissing();
    m_primary->setText(live ? tr("Stop & save") : install ? tr("Install the service…") : tr("Start transcribing"));
    m_primary->setSymbol(live      ? QStringLiteral("stop.fill")
                         : install ? QStringLiteral("text.alignleft")
                                   : QStringLiteral("waveform"));
    m_primary->setAccessibleName(m_primary->text());

    // Covers both buttons of the row at once; unlike the action row, it stays usable during a
    // dictation.
    m_bottomRow->setEnabled(!v.working());
    m_workspace->setText(live ? tr("View live")
                              : v.recent() ? tr("Last transcript") : tr("Workspace"));
    m_workspace->setAccessibleName(m_workspace->text());
}

void Panel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Child widgets that paint no background of their own show this paper colour behind them.
    painter.fillRect(rect(), Palette::paper());
}
