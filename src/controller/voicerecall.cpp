// "Copy last" and "Insert last".
#include "voice.h"

#include "bridge/background.h"
#include "insertion/recall.h"
#include "insertion/recipient.h"
#include "platform/accessibility.h"

#include <QClipboard>
#include <QGuiApplication>

void Voice::recall(bool insert)
{
    if (!m_last || m_working || m_dictating) {
        return;
    }
    std::optional<Recipient> recipient;
    if (insert) {
        // Captured now, while the user's field is still the frontmost one.
        if (!m_accessibility) {
            m_accessibility = Accessibility::system();
        }
        recipient = Recipient::capture(m_accessibility);
        if (!recipient) {
            setMessage(tr("Focus an editable field first, or choose Copy last."));
            return;
        }
    }
    setWorking(true);
    setMessage(QString());
    ++m_revision;
    const std::string id = m_last->toStdString();
    Background::run(
        this, [id, recipient] { return Recall::apply(id, recipient); },
        [this, insert](Outcome<std::string> outcome) {
            if (!outcome.ok()) {
                setMessage(outcome.failure());
            } else if (insert) {
                setMessage(tr("Last dictation inserted"));
            } else {
                const QString text = QString::fromStdString(outcome.value());
                QClipboard *clipboard = QGuiApplication::clipboard();
                clipboard->clear();
                clipboard->setText(text);
                setMessage(clipboard->text() == text ? tr("Last dictation copied")
                                                     : tr("Couldn’t copy. Try the workspace."));
            }
            setWorking(false);
            notifyChange();
        });
}
