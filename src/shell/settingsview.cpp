/*
 * Builds the whole settings column in the constructor and wires each control to the Voice
 * controller. A click on a switch calls a Voice setter and then sync(), which reads the controller
 * again and sets every text, check mark, visibility and enabled state from it; Voice::changed
 * leads to the same sync(). sync() also calls rebuildMicMenu(), which refills the microphone menu
 * when its contents differ. Buttons that lead to another window emit dismissRequested() first,
 * except where the popover may stay.
 */
#include "settingsview.h"

#include "controller/voice.h"
#include "ui/altgrnote.h"
#include "ui/divider.h"
#include "ui/elidedlabel.h"
#include "ui/palette.h"
#include "panel.h"
#include "shellbutton.h"
#include "ui/typeface.h"
#include "setup/helpwindow.h"
#include "shellswitch.h"
#include "ui/symbol.h"
#include "meetings/meetingpicker.h"
#include "setup/voicesetup.h"
#include "vocabulary/vocabularywindow.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Shared by button() and the microphone row, so that both kinds of line have the same height.
constexpr int rowHeight = 18;

// Gives the view's buttons one look; a caller may still replace the font afterwards. The
// accessible name is taken from the text once, so a button whose text changes later, such as
// m_shortcut, needs both set again in sync().
ShellButton *button(const QString &name, const QString &text, const QString &symbol, QWidget *parent)
{
    auto *result = new ShellButton(text, symbol, parent);
    result->setObjectName(name);
    result->setAccessibleName(text);
    result->setFont(Typeface::sized(13));
    result->setSymbolSize(14);
    // No taller than the text, so that the whole view fits its body when dictation is on.
    result->setFixedHeight(rowHeight);
    return result;
}

// Moves the items into a new widget, the stretch pushing the two groups to opposite ends. Since
// the row becomes their parent, disabling the row disables all its buttons at once, which sync()
// relies on.
QWidget *row(QWidget *parent, std::initializer_list<QWidget *> left, std::initializer_list<QWidget *> right)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *item : left) {
        item->setParent(widget);
        layout->addWidget(item);
    }
    layout->addStretch(1);
    for (QWidget *item : right) {
        item->setParent(widget);
        layout->addWidget(item);
    }
    return widget;
}

} // namespace

// Both references are kept and used by later clicks, so the controller and the permissions must
// outlive the view.
SettingsView::SettingsView(Voice &voice, Permissions &permissions, QWidget *parent)
    : QWidget(parent), m_voice(voice), m_permissions(permissions)
{
    setObjectName(QStringLiteral("settingsView"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    // 1. The switches.
    m_switches = new QWidget(this);
    m_switches->setObjectName(QStringLiteral("switches"));
    auto *switches = new QVBoxLayout(m_switches);
    switches->setContentsMargins(0, 0, 0, 0);
    switches->setSpacing(12);
    m_dictation = new ShellSwitch(tr("Option dictation"), m_switches);
    m_dictation->setObjectName(QStringLiteral("dictation"));
    // clicked() is emitted for the user's action only, not for setChecked(), so sync() can set the
    // switch without calling configure() again. The two empty values stand for the either-key and
    // microphone settings, which this click does not choose.
    connect(m_dictation, &QAbstractButton::clicked, this, [this](bool on) {
        m_voice.configure(on, m_voice.toggle(), m_voice.liveTyping(), std::nullopt, std::nullopt);
        // The button has already flipped itself when clicked() arrives; this puts it back if the
        // controller did not take the change.
        sync();
    });
    switches->addWidget(m_dictation);

    m_mic = new ShellButton(tr("Dictation mic"), QString(), m_switches);
    m_mic->setObjectName(QStringLiteral("mic"));
    m_mic->setAccessibleName(tr("Dictation mic"));
    m_mic->setToolTip(tr("Option dictation only. Live calls use the system default."));
    // Has to come before the layout below, because sizeHint() measures the text in the font set at
    // that moment.
    m_mic->setFont(Typeface::sized(13));
    m_mic->setFixedHeight(rowHeight);
    m_mic->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *micRow = new QHBoxLayout(m_mic);
    // The button draws "Dictation mic" itself; the name takes the room after it.
    micRow->setContentsMargins(m_mic->sizeHint().width() + 8, 0, 0, 0);
    micRow->addStretch(1);
    m_micName = new ElidedLabel(m_mic);
    m_micName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_micName->setObjectName(QStringLiteral("micName"));
    m_micName->setFont(Typeface::sized(13));
    // The label lies on top of the button; without this it could take the clicks meant to open the
    // menu.
    m_micName->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette micColours = m_micName->palette();
    micColours.setColor(QPalette::WindowText, Palette::muted());
    m_micName->setPalette(micColours);
    micRow->addWidget(m_micName);
    m_micMenu = new QMenu(this);
    m_micMenu->setObjectName(QStringLiteral("micMenu"));
    // Lines up the right edges: with a button 260 wide and a menu 180 wide, the menu starts at x =
    // 80, just below the button. The menu is measured at each click because its entries change.
    connect(m_mic, &QAbstractButton::clicked, this,
            [this] { m_micMenu->popup(m_mic->mapToGlobal(QPoint(m_mic->width() - m_micMenu->sizeHint().width(), m_mic->height()))); });
    switches->addWidget(m_mic);

    m_either = new ShellSwitch(tr("Use either Option key"), m_switches);
    m_either->setObjectName(QStringLiteral("eitherOption"));
    connect(m_either, &QAbstractButton::clicked, this, [this](bool on) {
        // Passing true for the first value keeps dictation on: this switch and the two after it
        // are visible only while it is enabled.
        m_voice.configure(true, m_voice.toggle(), m_voice.liveTyping(), on, std::nullopt);
        sync();
    });
    switches->addWidget(m_either);
    m_altGr = AltGrNote::make(Typeface::sized(12), m_switches);
    switches->addWidget(m_altGr);
    m_toggle = new ShellSwitch(tr("Tap to start and stop"), m_switches);
    m_toggle->setObjectName(QStringLiteral("toggle"));
    connect(m_toggle, &QAbstractButton::clicked, this, [this](bool on) {
        m_voice.configure(true, on, m_voice.liveTyping(), std::nullopt, std::nullopt);
        sync();
    });
    switches->addWidget(m_toggle);
    m_liveTyping = new ShellSwitch(tr("Type while speaking"), m_switches);
    m_liveTyping->setObjectName(QStringLiteral("liveTyping"));
    connect(m_liveTyping, &QAbstractButton::clicked, this, [this](bool on) {
        m_voice.configure(true, m_voice.toggle(), on, std::nullopt, std::nullopt);
        sync();
    });
    switches->addWidget(m_liveTyping);
    stack->addWidget(m_switches);

    m_retainAudio = new ShellSwitch(tr("Keep live session audio"), this);
    m_retainAudio->setObjectName(QStringLiteral("retainAudio"));
    connect(m_retainAudio, &QAbstractButton::clicked, this, [this](bool on) {
        m_voice.setRetainAudio(on);
        sync();
    });
    m_login = new ShellSwitch(tr("Open at login"), this);
    m_login->setObjectName(QStringLiteral("login"));
    connect(m_login, &QAbstractButton::clicked, this, [this](bool on) {
        m_voice.setLogin(on);
        sync();
    });
    // Adding them to this layout makes m_switches their parent in place of the view, so they too
    // are disabled while the controller is busy.
    switches->addWidget(m_retainAudio);
    switches->addWidget(m_login);

    stack->addWidget(divider(this));

    // 3. Shortcut repairs.
    auto *check = button(QStringLiteral("checkPermissions"), tr("Check permissions"), QString(), this);
    check->setFont(Typeface::sized(12, QFont::DemiBold));
    connect(check, &QAbstractButton::clicked, this, [this] {
        Q_EMIT dismissRequested();
        m_voice.setup().show(m_voice);
    });
    m_shortcut = button(QStringLiteral("shortcut"), QString(), QString(), this);
    m_shortcut->setFont(Typeface::sized(12, QFont::DemiBold));
    connect(m_shortcut, &QAbstractButton::clicked, this, &SettingsView::retryShortcut);
    stack->addWidget(row(this, {check}, {m_shortcut}));

    // 4, 5. System audio permission.
    auto *macAudio = button(QStringLiteral("macAudio"), tr("Mac audio permissions ↗"), QString(), this);
    connect(macAudio, &QAbstractButton::clicked, this, &SettingsView::macAudio);
    stack->addWidget(macAudio);
    auto *explanation = new QLabel(
        tr("Allow Microphone, Accessibility and Input Monitoring for dictation. Mac audio needs Screen & "
           "System Audio Recording."),
        this);
    explanation->setObjectName(QStringLiteral("permissionsNote"));
    explanation->setWordWrap(true);
    explanation->setFont(Typeface::sized(12));
    QPalette mutedColours = explanation->palette();
    mutedColours.setColor(QPalette::WindowText, Palette::muted());
    explanation->setPalette(mutedColours);
    stack->addWidget(explanation);

    stack->addWidget(divider(this));

    // 7. Other windows.
    auto *vocabulary =
        button(QStringLiteral("vocabulary"), tr("Vocabulary"), QStringLiteral("character.book.closed"), this);
    connect(vocabulary, &QAbstractButton::clicked, this, [this] {
        Q_EMIT dismissRequested();
        m_voice.vocabulary().show();
    });
    m_nextTranscript =
        button(QStringLiteral("nextTranscript"), tr("Next transcript"), QStringLiteral("calendar"), this);
    connect(m_nextTranscript, &QAbstractButton::clicked, this, [this] {
        Q_EMIT dismissRequested();
        // The picker outlives this view, which goes away with the popover.
        MeetingPicker::show(m_voice.nextTitle(), [voice = QPointer<Voice>(&m_voice)](const std::optional<QString> &title) {
            // The pointer becomes null if the controller is destroyed while the picker is open,
            // and the answer is then dropped. chooseTitle() is static, so it needs no view either.
            if (voice) {
                chooseTitle(*voice, title);
            }
        });
    });
    m_windowsRow = row(this, {vocabulary}, {m_nextTranscript});
    m_windowsRow->setObjectName(QStringLiteral("windowsRow"));
    stack->addWidget(m_windowsRow);

    // 8. The last dictation.
    auto *copy = button(QStringLiteral("copyLast"), tr("Copy last"), QStringLiteral("doc.on.doc"), this);
    connect(copy, &QAbstractButton::clicked, this, [this] { m_voice.recall(false); });
    auto *insert = button(QStringLiteral("insertLast"), tr("Insert last"), QStringLiteral("text.insert"), this);
    connect(insert, &QAbstractButton::clicked, this, [this] { m_voice.recall(true); });
    m_recallRow = row(this, {copy}, {insert});
    m_recallRow->setObjectName(QStringLiteral("recallRow"));
    m_recallRow->setToolTip(tr("Reuse the last finished dictation"));
    stack->addWidget(m_recallRow);

    // 9, 10.
    m_history =
        button(QStringLiteral("history"), tr("History & workspace"), QStringLiteral("clock"), this);
    connect(m_history, &QAbstractButton::clicked, this, [this] {
        // The reply may come after this view has gone with its popover; the controller stays.
        m_voice.perform({"ui", "open"}, [&voice = m_voice](const Json::Value &) {
            // The callback may be unset. It is called directly because emitting dismissRequested()
            // would need this view.
            if (voice.dismiss) {
                voice.dismiss();
            }
        });
    });
    stack->addWidget(m_history);
    m_quit = button(QStringLiteral("quit"), tr("Quit Tovask"), QString(), this);
    // The application's quit rule decides; see Menu.
    connect(m_quit, &QAbstractButton::clicked, this, [] { QCoreApplication::quit(); });
    stack->addWidget(m_quit);

    connect(&voice, &Voice::changed, this, &SettingsView::sync);
    // sync() uses the child widgets without null checks, so it can run only after all of them have
    // been made.
    sync();
}

void SettingsView::chooseTitle(Voice &voice, const std::optional<QString> &title)
{
    if (voice.active() || voice.working()) {
        return;
    }
    voice.setNextTitle(title);
}

// When playback() is true, only the help window opens and the popover is not asked to close.
// Otherwise the setup window is shown first and then asked for the permission.
void SettingsView::macAudio()
{
    if (m_permissions.playback()) {
        HelpWindow::permission(m_permissions, QStringLiteral("ScreenCapture"));
        return;
    }
    Q_EMIT dismissRequested();
    m_voice.setup().show(m_voice);
    m_voice.setup().ask(QStringLiteral("ScreenCapture"));
}

void SettingsView::retryShortcut()
{
    // A custom shortcut is tested first and gives false, whatever eitherOption() says, which fits
    // the button's "Reset to Right Option" text. Next, restoringOption() gives true; failing both,
    // the current choice is sent again.
    const bool either = m_voice.custom() ? false : m_voice.restoringOption() ? true : m_voice.eitherOption();
    // The first value is true, so a press asks for dictation to be on even if its switch was off.
    m_voice.configure(true, m_voice.toggle(), m_voice.liveTyping(), either, std::nullopt);
    sync();
}

QString SettingsView::shownName(const Input &input)
{
    return input == Input::system ? tr("System default") : input.name;
}

void SettingsView::rebuildMicMenu()
{
    // sync() runs at every change of the controller, and refilling an open menu would take the
    // entries from under the pointer. m_menuMic starts empty and so equals no microphone: the
    // first call always fills the menu, even with no inputs.
    if (m_menuInputs == m_voice.inputs() && m_menuMic == m_voice.mic()) {
        return;
    }
    m_menuInputs = m_voice.inputs();
    m_menuMic = m_voice.mic();
    m_micMenu->clear();
    for (const Input &input : m_menuInputs) {
        QAction *action = m_micMenu->addAction(shownName(input));
        // If the chosen microphone is not in the list, no entry is marked, though m_micName still
        // shows its name.
        if (input == m_voice.mic()) {
            action->setIcon(Symbol::icon(QStringLiteral("checkmark"), Palette::ink()));
        }
        action->setProperty("selected", input == m_voice.mic());
        // The input is captured by value because m_menuInputs is replaced at the next rebuild. The
        // action is not checkable, so there is nothing to put back here; the mark moves with the
        // next sync().
        connect(action, &QAction::triggered, this, [this, input] {
            m_voice.configure(true, m_voice.toggle(), m_voice.liveTyping(), std::nullopt, input);
        });
    }
    m_micMenu->addSeparator();
    QAction *check = m_micMenu->addAction(tr("Check for microphones"));
    connect(check, &QAction::triggered, this, [this] { m_voice.loadInputs(); });
}

// Takes everything from the controller, so it can be called at any time and repeatedly. For
// example, during a live session with no dictation or command running, live is true and busy
// false: the switches work except m_retainAudio, Vocabulary opens, but Next transcript and Quit
// are disabled.
void SettingsView::sync()
{
    const Voice &v = m_voice;
    const bool live = v.active().has_value();
    const bool busy = v.working() || v.dictating();
    const bool detailed = v.enabled() && !v.custom();

    m_switches->setEnabled(!busy);
    m_dictation->setText(v.custom() ? tr("Custom dictation") : tr("Option dictation"));
    // ShellSwitch sets its accessible name only when constructed, so it has to follow the new text
    // here.
    m_dictation->setAccessibleName(m_dictation->text());
    m_dictation->setChecked(v.enabled());
    // Hidden widgets take no room in the layout. With dictation off or custom, the column shrinks
    // to the dictation, audio and login switches.
    m_mic->setVisible(detailed);
    m_micName->setFullText(shownName(v.mic()));
    rebuildMicMenu();
    m_either->setVisible(detailed);
    m_either->setChecked(v.eitherOption());
    m_altGr->setVisible(detailed && v.altGr());
    m_toggle->setVisible(detailed);
    m_toggle->setChecked(v.toggle());
    m_liveTyping->setVisible(detailed);
    m_liveTyping->setChecked(v.liveTyping());
    m_retainAudio->setChecked(v.retainAudio());
    // A child of a disabled widget stays disabled, so this switch works only when neither live nor
    // busy is true.
    m_retainAudio->setEnabled(!live);
    m_login->setChecked(v.login());

    m_shortcut->setText(v.custom() ? tr("Reset to Right Option") : tr("Retry shortcut"));
    m_shortcut->setAccessibleName(m_shortcut->text());
    m_shortcut->setEnabled(!busy);

    m_windowsRow->setEnabled(!busy);
    // Adds a condition to the row's own: Vocabulary needs only !busy, this button needs !live as
    // well.
    m_nextTranscript->setEnabled(!live);
    m_recallRow->setEnabled(v.last().has_value() && !busy);
    // Its click sends a command through perform(), so only a running command blocks it; dictating
    // does not.
    m_history->setEnabled(!v.working());
    m_quit->setEnabled(!live && !busy);
}
