// "Copy last" and "Insert last".
#include "voice.h"

#include "bridge/background.h"
#include "insertion/recall.h"
#include "insertion/recipient.h"
#include "platform/accessibility.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

namespace {

// How long the desktop may take to give the keyboard back to the target once the
// popover has closed, and how often to look meanwhile.
constexpr int focusWait = 1000;
constexpr int focusLook = 50;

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
    m_target = Recipient::capture(accessibility());
}

void Voice::recall(bool insert)
{
    if (!m_last || m_working || m_dictating) {
        return;
    }
    std::optional<Recipient> recipient;
    if (insert) {
        // The field the user was in before opening the popover; without one (the
        // command did not come through the popover) the one that has the focus now.
        recipient = m_target ? m_target : Recipient::capture(accessibility());
        if (!recipient) {
            setMessage(tr("Focus an editable field first, or choose Copy last."), MessageScope::panel);
            return;
        }
    }
    setWorking(true);
    setMessage(QString());
    ++m_revision;
    const std::string id = m_last->toStdString();
    auto run = [this, id, recipient, insert] {
        Background::run(
            this, [id, recipient] { return Recall::apply(id, recipient); },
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
    };
    if (!insert) {
        run();
        return;
    }
    // The popover holds the keyboard; closing it gives the keyboard back to the target,
    // which the desktop does a moment later. The worker's own check still decides.
    if (dismiss) {
        dismiss();
    }
    awaitFocus(*recipient, std::move(run));
}

void Voice::awaitFocus(const Recipient &recipient, std::function<void()> then)
{
    auto *look = new QTimer(this);
    look->setInterval(focusLook);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    connect(look, &QTimer::timeout, this, [look, clock, recipient, then = std::move(then)] {
        if (recipient.unchanged() || clock->elapsed() >= focusWait) {
            look->stop();
            look->deleteLater();
            then();
        }
    });
    look->start();
}
