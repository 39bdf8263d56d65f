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
    // Receives the edited word, or none to delete it; throws to refuse.
    using Save = std::function<void(const std::optional<Spelling> &)>;

    SpellingEditor(const WordDraft &draft, Save save, QWidget *parent = nullptr);

    QString spelling() const;
    QString aliases() const;
    const std::optional<QString> &errorText() const { return m_errorText; }
    bool deleting() const { return m_deleting; }
    bool isNew() const { return m_isNew; }
    // The delete confirmation while it shows.
    QMessageBox *confirmation() const { return m_confirmation; }

    // Hands the word (none: delete) to `save`; closes on success, shows the error otherwise.
    void apply(const std::optional<Spelling> &spelling);
    // The word as the fields hold it: blank alias lines dropped, nothing trimmed.
    Spelling edited() const;

private:
    void updateSave();
    void confirmDelete();
    void setErrorText(std::optional<QString> text);

    Save m_save;
    bool m_isNew;
    bool m_deleting = false;
    std::optional<QString> m_errorText;
    QLineEdit *m_spelling;
    QPlainTextEdit *m_aliases;
    QLabel *m_error;
    QPushButton *m_saveButton;
    QPointer<QMessageBox> m_confirmation;
};
