#pragma once

#include "spelling.h"
#include "spellingeditor.h"
#include "vocabularystore.h"
#include "worddraft.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class WordList;
class WordListView;


// The vocabulary window's content: search, the list of words, the count and "Add word".
// It shows the file as last read or written and saves the whole vocabulary through the
// store after every change, guarded by the baseline snapshot.
class VocabularyPage final : public QWidget
{
    Q_OBJECT

public:
    explicit VocabularyPage(VocabularyStore store, QWidget *parent = nullptr);
    ~VocabularyPage() override;

    const VocabularyStore &store() const { return m_store; }
    const std::optional<VocabularyStore::Snapshot> &baseline() const { return m_baseline; }
    const std::vector<Spelling> &words() const;
    const std::optional<WordDraft> &draft() const { return m_draft; }
    const QString &query() const;
    const std::optional<QString> &problem() const { return m_problem; }
    // The open sheet while a draft is set.
    SpellingEditor *editor() const { return m_editor; }

    // Indices into words() that the search keeps, ascending.
    std::vector<qsizetype> matches() const;
    void setQuery(const QString &query);
    // Reads the file again; a failure is shown instead of the list.
    void reload();
    // Back to how a new page starts, for a window about to be shown: no sheet, no search, no
    // focus, the list at its top. The file is read again off this thread, and `ready` runs
    // once the page shows it (or why it could not be read). Saves and reads still under way
    // no longer change the page once they end.
    void reset(std::function<void()> ready);
    // Puts the keyboard in the search field, where a new opening starts.
    void focusSearch();
    // Opens the sheet on words()[index], or on a new word for none.
    void edit(std::optional<qsizetype> index);
    // The sheet's save operation: applies the change to a copy and writes it off the
    // main thread; `done` then gets the refusal, or none once the page shows the change.
    void save(const WordDraft &draft, const std::optional<Spelling> &spelling,
              std::function<void(std::optional<QString>)> done);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // A read's result: the words of a file that changed, and no problem.
    void take(std::optional<VocabularyStore::Contents> contents);
    void refresh();
    void closeDraft();

    VocabularyStore m_store;
    std::optional<VocabularyStore::Snapshot> m_baseline;
    WordList *m_list;
    std::optional<WordDraft> m_draft;
    std::optional<QString> m_problem;
    bool m_appeared = false;
    // The search field is being set from code: its change is not a query typed.
    bool m_quietSearch = false;
    // The context of saves and reads under way; reset() replaces it.
    QObject *m_session;

    QLineEdit *m_search;
    QStackedWidget *m_content;
    QLabel *m_problemLabel;
    QWidget *m_empty;
    QLabel *m_noMatches;
    WordListView *m_view;
    QLabel *m_count;
    QPushButton *m_add;
    QPointer<SpellingEditor> m_editor;
};
