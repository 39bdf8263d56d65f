/*
 * Checks the list model from both sides: what its rows and roles return, and which signals it
 * sends to attached views. Both tests load the same three words and then search. The second also
 * edits the list with a recorder connected, draining the record after each step so that an
 * expectation covers that step alone. Its steps build on each other, so their order matters.
 */
#include "vocabulary/wordlist.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Words = std::vector<Spelling>;

// What the views were told: every signal of the model, in order.
class Changes final
{
public:
    // The lambdas capture this, so m_context is the receiver: its destruction ends the
    // connections. Being a QObject, it also makes the recorder non-copyable, which keeps the
    // captured pointer valid.
    explicit Changes(WordList &list)
    {
        QObject::connect(&list, &WordList::modelReset, &m_context, [this] { m_seen.push_back("reset"); });
        QObject::connect(
            &list, &WordList::rowsInserted, &m_context, [this](const QModelIndex &, int first, int last) {
                m_seen.push_back("inserted " + std::to_string(first) + "-" + std::to_string(last));
            });
        QObject::connect(
            &list, &WordList::rowsRemoved, &m_context, [this](const QModelIndex &, int first, int last) {
                m_seen.push_back("removed " + std::to_string(first) + "-" + std::to_string(last));
            });
        QObject::connect(&list, &WordList::dataChanged, &m_context,
                         [this](const QModelIndex &from, const QModelIndex &to) {
                             m_seen.push_back("changed " + std::to_string(from.row()) + "-" +
                                              std::to_string(to.row()));
                         });
    }
    // Leaves the record empty, so the next call returns only signals that arrived in between.
    std::vector<std::string> take() { return std::exchange(m_seen, {}); }

private:
    QObject m_context;
    std::vector<std::string> m_seen;
};

Words sample()
{
    return {Spelling{QStringLiteral("One"), {QStringLiteral("won")}}, Spelling{QStringLiteral("Two"), {}},
            Spelling{QStringLiteral("Three"), {QStringLiteral("tree"), QStringLiteral("free")}}};
}

TEST(WordListTest, RowsShowTheWordsTheSearchKeeps)
{
    WordList list;
    list.setWords(sample());
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.index(2).data(Qt::DisplayRole).toString(), QStringLiteral("Three"));
    EXPECT_EQ(list.index(2).data(WordList::DetailRole).toString(), QStringLiteral("tree  \u00B7  free"));
    EXPECT_EQ(list.index(1).data(WordList::DetailRole).toString(), QStringLiteral("Capitalization only"));
    EXPECT_EQ(list.index(1).data(Qt::AccessibleDescriptionRole), list.index(1).data(WordList::DetailRole));

    list.setQuery(QStringLiteral("REE"));
    ASSERT_EQ(list.rowCount(), 1);
    // Row 0 of the search result is "Three", whose place in the full list is 2; IndexRole gives
    // that place, not the row.
    EXPECT_EQ(list.index(0).data(WordList::IndexRole).value<qsizetype>(), 2);
    EXPECT_EQ(list.matches(), (std::vector<qsizetype>{2}));
}

// Without a search a change touches only its own row; with one, the whole list comes back
// once and the search is cleared.
TEST(WordListTest, AChangeUpdatesOnlyWhatChanged)
{
    WordList list;
    list.setWords(sample());
    // Connected after setWords, so the initial load is not in the record.
    Changes changes(list);

    list.change(1, Spelling{QStringLiteral("Zwei"), {}});
    EXPECT_EQ(changes.take(), std::vector<std::string>{"changed 1-1"});
    EXPECT_EQ(list.words().at(1).preferred, QStringLiteral("Zwei"));

    // No index means append: with three words present, the new one becomes row 3.
    list.change(std::nullopt, Spelling{QStringLiteral("Four"), {}});
    EXPECT_EQ(changes.take(), std::vector<std::string>{"inserted 3-3"});

    // An index without a word removes that entry. The list is now Zwei, Three, Four, and IndexRole
    // has to follow the shift.
    list.change(0, std::nullopt);
    EXPECT_EQ(changes.take(), std::vector<std::string>{"removed 0-0"});
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.index(0).data(WordList::IndexRole).value<qsizetype>(), 0);
    EXPECT_EQ(list.index(0).data(Qt::DisplayRole).toString(), QStringLiteral("Zwei"));

    list.setQuery(QStringLiteral("four"));
    EXPECT_EQ(changes.take(), std::vector<std::string>{"reset"});
    // Repeating the current query must not signal anything.
    list.setQuery(QStringLiteral("four"));
    EXPECT_TRUE(changes.take().empty());

    // The search found "Four" as row 0; the change goes to its place in the full list.
    list.change(2, Spelling{QStringLiteral("Vier"), {QStringLiteral("four")}});
    EXPECT_EQ(changes.take(), std::vector<std::string>{"reset"});
    EXPECT_TRUE(list.query().isEmpty());
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.index(2).data(Qt::DisplayRole).toString(), QStringLiteral("Vier"));
    // The new aliases are searched.
    list.setQuery(QStringLiteral("FOU"));
    // "Vier" does not contain "fou", so this match can only come from the alias "four".
    EXPECT_EQ(list.matches(), (std::vector<qsizetype>{2}));
}

} // namespace
