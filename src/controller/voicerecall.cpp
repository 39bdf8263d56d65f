// "Copy last" and "Insert last".
#include "voice.h"

#include "bridge/background.h"
#include "insertion/recall.h"
#include "insertion/recipient.h"
#include "platform/accessibility.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <chrono>
#include <thread>

namespace {

// How long the desktop may take to give the keyboard back to the target once the
// popover has closed, and how often to look meanwhile.
constexpr auto focusWait = std::chrono::milliseconds(1000);
constexpr auto focusLook = std::chrono::milliseconds(50);

// Returns once `recipient` has the focus again, or after about focusWait. Asks the
// accessibility layer: runs on a background thread.
void awaitFocus(const Recipient &recipient)
{
    QElapsedTimer clock;
    clock.start();
    while (!recipient.unchanged() && clock.elapsed() < focusWait.count()) {
        std::this_thread::sleep_for(focusLook);
    }
}

} // namespace

std::shared_ptr<Accessibility> Voice::accessibility()
{
    if (!m_accessibility) {
        m_accessibility = Accessibility::system();
    }
    return m_accessibility;
}

void Voice::captureTarget()
{
    const int round = ++m_captureRound;
    m_target.reset();
    m_capturing = true;
    m_keepTarget = true;
    Background::run(
        this,
        [accessibility = accessibility(), moment = std::chrono::steady_clock::now()] {
            Target found;
            found.recipient = Recipient::capture(accessibility, &found.absence, moment);
            return found;
        },
        [this, round](Outcome<Target> outcome) {
            if (round != m_captureRound) {
                return;
            }
            m_capturing = false;
            m_target = outcome.ok() ? outcome.value() : Target{};
            const Target found = *m_target;
            if (!m_keepTarget) {
                m_target.reset();
            }
            std::vector<std::function<void(const Target &)>> waiting;
            waiting.swap(m_waitingForTarget);
            for (const auto &then : waiting) {
                then(found);
            }
        });
}

void Voice::releaseTarget()
{
    if (m_capturing) {
        // An insertion waiting for this capture still gets it; it is forgotten afterwards.
        m_keepTarget = false;
        return;
    }
    ++m_captureRound;
    m_target.reset();
}

void Voice::withTarget(std::function<void(const Target &)> then)
{
    if (m_target) {
        // A copy: closing the popover on the way forgets the kept one.
        const Target found = *m_target;
        then(found);
        return;
    }
    m_waitingForTarget.push_back(std::move(then));
    if (!m_capturing) {
        // Not asked through the popover: the field focused now, not kept for later.
        captureTarget();
        m_keepTarget = false;
    }
}

void Voice::recall(bool insert)
{
    if (!m_last || m_working || m_dictating) {
        return;
    }
    if (!insert) {
        deliver(std::nullopt);
        return;
    }
    setWorking(true);
    // The field the user was in before opening the popover; without one (the command did
    // not come through the popover) the one that has the focus now.
    withTarget([this](const Target &target) {
        if (!target.recipient) {
            setWorking(false);
            // The same sentence in the code; on the desktop, the words for accessibility
            // that is off name what to turn on.
            setMessage(target.absence == Recipient::Absence::access
                           ? QCoreApplication::translate("AccessibilityOff",
                                                         "Focus an editable field first, or choose Copy last.")
                           : tr("Focus an editable field first, or choose Copy last."),
                       MessageScope::panel);
            return;
        }
        // The popover holds the keyboard; closing it gives the keyboard back to the
        // target, which the desktop does a moment later. The worker's own check still decides.
        if (dismiss) {
            dismiss();
        }
        deliver(target.recipient);
    });
}

void Voice::deliver(const std::optional<Recipient> &recipient)
{
    setWorking(true);
    setMessage(QString());
    ++m_revision;
    const bool insert = recipient.has_value();
    Background::run(
        this,
        [id = m_last->toStdString(), recipient] {
            if (recipient) {
                awaitFocus(*recipient);
            }
            return Recall::apply(id, recipient);
        },
        [this, insert](Outcome<std::string> outcome) {
            if (!outcome.ok()) {
                setMessage(outcome.failure(), MessageScope::panel);
            } else if (insert) {
                setMessage(tr("Last dictation inserted"), MessageScope::panel);
            } else {
                const QString text = QString::fromStdString(outcome.value());
                QClipboard *clipboard = QGuiApplication::clipboard();
                clipboard->clear();
                clipboard->setText(text);
                setMessage(clipboard->text() == text ? tr("Last dictation copied")
                                                     : tr("Couldn’t copy. Try the workspace."),
                           MessageScope::panel);
            }
            setWorking(false);
            notifyChange();
        });
}
