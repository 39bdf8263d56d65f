#pragma once

#include "spelling.h"
#include "worddraft.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The word sheet: one word's preferred spelling and its aliases, one per line. It only
// holds what is typed; `save` (the page's) validates and writes the whole vocabulary,
// and a refusal keeps the sheet open with the reason under the fields.
class SpellingEditor final : public QDialog
{
    Q_OBJECT

public:
    // Told how a save ended: the refusal's message, or none once the change is made.
    using Done = std::function<void(std::optional<QString>)>;
    // Receives the edited word, or none to delete it, and reports through Done, at once
    // or later; a refusal may also be thrown at once.
    using Save = std::function<void(const std::optional<Spelling> &, Done)>;

    SpellingEditor(const WordDraft &draft, Save save, QWidget *parent = nullptr);

    QString spelling() const;
    QString aliases() const;
    const std::optional<QString> &errorText() const { return m_errorText; }
    bool deleting() const { return m_deleting; }
    bool isNew() const { return m_isNew; }
    // A save handed over and not yet answered: the buttons wait and the sheet stays.
    bool saving() const { return m_saving; }
    // The delete confirmation while it shows.
    QMessageBox *confirmation() const { return m_confirmation; }

    // Hands the word (none: delete) to `save`; closes on success, shows the error otherwise.
    void apply(const std::optional<Spelling> &spelling);
    void reject() override;
    // The word as the fields hold it: blank alias lines dropped, nothing trimmed.
    Spelling edited() const;

private:
    void updateSave();
    void confirmDelete();
    void setErrorText(std::optional<QString> text);
    void finishApply(const std::optional<QString> &refusal);

    Save m_save;
    bool m_isNew;
    bool m_deleting = false;
    bool m_saving = false;
    std::optional<QString> m_errorText;
    QLineEdit *m_spelling;
    QPlainTextEdit *m_aliases;
    QLabel *m_error;
    QPushButton *m_saveButton;
    QPushButton *m_deleteButton = nullptr;
    QPushButton *m_cancelButton;
    QPointer<QMessageBox> m_confirmation;
};
