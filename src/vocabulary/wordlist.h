#pragma once

#include "spelling.h"

#include <QAbstractListModel>
#include <QStringList>
#include <optional>
#include <vector>

// The vocabulary as the window lists it: every word, and the rows the search keeps. Row
// r shows words()[matches()[r]]. A change of one word updates only its row; a new search
// rebuilds the rows once.
class WordList final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        // The word's position in words(), whatever the search shows.
        IndexRole = Qt::UserRole + 1,
        // The secondary line (see detail()).
        DetailRole,
    };

    explicit WordList(QObject *parent = nullptr);

    // The secondary line of a row: the aliases, or a note that only capitalization is corrected.
    static QString detail(const Spelling &word);

    const std::vector<Spelling> &words() const { return m_words; }
    const QString &query() const { return m_query; }
    // Indices into words() that the search keeps, ascending.
    const std::vector<qsizetype> &matches() const { return m_matches; }

    // Everything anew, as read from the file; the search stays.
    void setWords(std::vector<Spelling> words);
    void setQuery(const QString &query);
    // One word replaced (index and spelling), removed (index, no spelling) or appended
    // (no index, a spelling); the search is cleared.
    void change(std::optional<qsizetype> index, const std::optional<Spelling> &spelling);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    // The word's phrases lowered under the user's locale, for the search.
    static QStringList keys(const Spelling &word);
    bool keeps(qsizetype index, const QString &loweredQuery) const;
    void match();

    std::vector<Spelling> m_words;
    std::vector<QStringList> m_keys;
    QString m_query;
    std::vector<qsizetype> m_matches;
};
