/*
 * Serves the words to a view as a flat list model narrowed by a search. m_keys runs parallel to
 * m_words, and m_matches maps each row to a word index. setWords() and setQuery() rebuild that map
 * through match() inside a model reset, while change() clears the search and makes row and index
 * equal again. Every change to these members has to sit between the matching begin and end calls,
 * or views would read stale rows.
 */
#include "wordlist.h"

#include <QLocale>

WordList::WordList(QObject *parent) : QAbstractListModel(parent) {}

QString WordList::detail(const Spelling &word)
{
    if (word.aliases.isEmpty()) {
        return tr("Capitalization only");
    }
    return word.aliases.join(QStringLiteral("  \u00B7  "));
}

QStringList WordList::keys(const Spelling &word)
{
    const QLocale locale;
    QStringList lowered{locale.toLower(word.preferred)};
    for (const QString &alias : word.aliases) {
        lowered.append(locale.toLower(alias));
    }
    return lowered;
}

bool WordList::keeps(qsizetype index, const QString &loweredQuery) const
{
    if (m_query.isEmpty()) {
        return true;
    }
    // Case-insensitive containment under the user's locale, the query taken as typed.
    for (const QString &key : m_keys[static_cast<std::size_t>(index)]) {
        // Any one phrase is enough: the query "VASK" finds a word through its alias "toe vask".
        if (key.contains(loweredQuery, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

void WordList::match()
{
    const QString lowered = QLocale().toLower(m_query);
    m_matches.clear();
    // Walking upwards keeps the map ascending. If words 0 and 2 of three match, it holds {0, 2}
    // and row 1 shows word 2.
    for (qsizetype index = 0; index < static_cast<qsizetype>(m_words.size()); ++index) {
        if (keeps(index, lowered)) {
            m_matches.push_back(index);
        }
    }
}

void WordList::setWords(std::vector<Spelling> words)
{
    beginResetModel();
    m_words = std::move(words);
    m_keys.clear();
    m_keys.reserve(m_words.size());
    for (const Spelling &word : m_words) {
        m_keys.push_back(keys(word));
    }
    match();
    endResetModel();
}

void WordList::setQuery(const QString &query)
{
    // Skips the reset, which would make views drop their current row for nothing.
    if (query == m_query) {
        return;
    }
    beginResetModel();
    m_query = query;
    match();
    endResetModel();
}

void WordList::change(std::optional<qsizetype> index, const std::optional<Spelling> &spelling)
{
    // Taken before the query is cleared below, because the begin and end calls must pair up. Under
    // a search many rows can appear at once, so a full reset replaces the single-row signals.
    const bool filtered = !m_query.isEmpty();
    if (filtered) {
        beginResetModel();
    }
    // Without a search, row and index are the same.
    const int row = index ? static_cast<int>(*index) : static_cast<int>(m_words.size());
    // The index is not checked against the range; callers must pass one below the size of words().
    // With neither index nor spelling, only the search is cleared.
    if (index && spelling) {
        m_words[static_cast<std::size_t>(*index)] = *spelling;
        m_keys[static_cast<std::size_t>(*index)] = keys(*spelling);
    } else if (index) {
        if (!filtered) {
            // Has to come before the erase, while the row still exists for the views.
            beginRemoveRows(QModelIndex(), row, row);
        }
        m_words.erase(m_words.begin() + *index);
        m_keys.erase(m_keys.begin() + *index);
    } else if (spelling) {
        if (!filtered) {
            beginInsertRows(QModelIndex(), row, row);
        }
        m_words.push_back(*spelling);
        m_keys.push_back(keys(*spelling));
    }
    m_query.clear();
    // With no query every word is kept, so the map is simply 0, 1, 2 and so on, without running
    // match().
    m_matches.resize(m_words.size());
    for (std::size_t i = 0; i < m_matches.size(); ++i) {
        m_matches[i] = static_cast<qsizetype>(i);
    }
    if (filtered) {
        endResetModel();
    } else if (index && spelling) {
        Q_EMIT dataChanged(createIndex(row, 0), createIndex(row, 0));
    } else if (index) {
        endRemoveRows();
    } else if (spelling) {
        endInsertRows();
    }
}

int WordList::rowCount(const QModelIndex &parent) const
{
    // Rows have no children; only the invalid root index has a count.
    return parent.isValid() ? 0 : static_cast<int>(m_matches.size());
}

QVariant WordList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const qsizetype at = m_matches[static_cast<std::size_t>(index.row())];
    const Spelling &word = m_words[static_cast<std::size_t>(at)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return word.preferred;
    case DetailRole:
    case Qt::AccessibleDescriptionRole:
        return detail(word);
    case IndexRole:
        // The position in words(), not the row, so it can be passed to change() while a search is
        // active.
        return QVariant::fromValue(at);
    default:
        return {};
    }
}
