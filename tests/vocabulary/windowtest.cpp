/*
 * Drives the vocabulary window through its own widgets, with a real file in a temporary home, and
 * compares what the page, the sheet and the file hold after each step. A typical test goes through
 * open(), clicks a row or the add button, takes the editor from sheet(), fills it with type(),
 * saves, and then waits with closed() or settled(). The fixture's own store works on the same
 * file, both to check what was written and to play another writer. Saves are tied to a snapshot: a
 * writer hands over the one it last read, or nullopt where there is no file yet. Separate tests
 * compare row eliding with Qt's own and run the window's self-test.
 */
#include "eventloop.h"
#include "ui/palette.h"
#include "ui/typeface.h"
#include "fakehome.h"
#include "vocabulary/spellingeditor.h"
#include "vocabulary/vocabularypage.h"
#include "vocabulary/vocabularywindow.h"
#include "vocabulary/wordlist.h"
#include "vocabulary/wordlistview.h"
#include "vocabulary/wordrow.h"
#include "vocabulary/worderror.h"
#include "vocabulary/wordstyle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Case = WordError::Case;
using Words = std::vector<Spelling>;

Spelling word(const QString &preferred, QStringList aliases = {})
{
    return Spelling{preferred, std::move(aliases)};
}

// Takes the expected text from WordError itself, so a test names the case it expects and does not
// depend on the wording.
QString message(Case which)
{
    return QString::fromUtf8(WordError(which).what());
}

// A temporary home with the window owner the controller keeps, opened on whatever the
// home's vocabulary file holds.
class WindowTest : public ::testing::Test
{
public:
    // Declared first, so the temporary home exists before the store and the window are made, and
    // outlives both, since members are destroyed in reverse order.
    FakeHome m_home;
    VocabularyStore m_store = VocabularyStore::production();
    VocabularyWindow m_owner;

    // Shows the window as the menu does, then waits as a user would for it to appear.
    VocabularyPage *open(const Words &words = {})
    {
        // No words means the file is left alone, whether absent, broken or already saved by the
        // test. With words, nullopt tells the store that no file is expected, so a test passes
        // words only for its first save.
        if (!words.empty()) {
            m_store.save(words, std::nullopt);
        }
        m_owner.show();
        // The page becomes visible only after the file has been read, so the caller can check
        // words and rows straight away.
        EXPECT_TRUE(waitUntil([this] { return m_owner.window() && m_owner.window()->isVisible(); }));
        return m_owner.window();
    }

    // An ASSERT cannot be used in a function that returns a value, so a missing child is recorded
    // as a failure under its name and the null pointer still goes back to the caller.
    template <typename T>
    static T *child(QWidget *parent, const char *name)
    {
        T *found = parent->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Answers with the object name of the stack's current page, which the tests expect to be
    // "empty", "list", "noMatches" or "problem".
    static QString shown(VocabularyPage *page)
    {
        return page->findChild<QStackedWidget *>()->currentWidget()->objectName();
    }

    // One row of the list as the user sees it, top to bottom.
    struct Row
    {
        WordListView *view;
        // A plain model index does not survive a model reset, so rows are fetched anew with rows()
        // after each search, save or reload and not kept across them.
        QModelIndex at;

        // The word's position in the whole vocabulary, not its place among the rows shown: under a
        // filter, row 0 may carry index 2.
        qsizetype index() const { return at.data(WordList::IndexRole).value<qsizetype>(); }
        QString detail() const { return at.data(WordList::DetailRole).toString(); }
        // A press and a release of the left button in the middle of the row.
        void click() const
        {
            // visualRect() is relative to the viewport, so a row that is scrolled out of sight has
            // to be brought in first, or the events would carry a point outside it.
            view->scrollTo(at);
            const QPointF centre = view->visualRect(at).center();
            const QPointF global = view->viewport()->mapToGlobal(centre);
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                // The buttons argument is the state after the event, hence the left button on the
                // press and none on the release. sendEvent() delivers directly, so the click has
                // been handled when this function returns.
                QMouseEvent event(type, centre, global, Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(view->viewport(), &event);
            }
        }
    };

    static std::vector<Row> rows(VocabularyPage *page)
    {
        auto *view = page->findChild<WordListView *>();
        std::vector<Row> found;
        // A page without a list view gives no rows, because the view is tested before its model is
        // asked for a count.
        for (int row = 0; view && row < view->model()->rowCount(); ++row) {
            found.push_back(Row{view, view->model()->index(row, 0)});
        }
        return found;
    }

    // Gives null when no editor exists once the wait is over, which is why callers assert on the
    // result before using it.
    static SpellingEditor *sheet(VocabularyPage *page)
    {
        EXPECT_TRUE(waitUntil([page] { return page->editor() && page->editor()->isVisible(); }));
        return page->editor();
    }

    // Replaces whatever both fields held. Aliases are given one to a line.
    static void type(SpellingEditor *editor, const QString &spelling, const QString &aliases)
    {
        editor->findChild<QLineEdit *>()->setText(spelling);
        editor->findChild<QPlainTextEdit *>()->setPlainText(aliases);
    }

    // Goes straight to the given widget, whichever one has the focus, and carries no text, so it
    // serves for keys such as Return and Escape.
    static void press(QWidget *target, int key)
    {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &up);
    }

    // Asks the page and not the editor, since a successful save, a deletion or Escape takes the
    // editor away. The draft has to be gone too.
    static bool closed(VocabularyPage *page)
    {
        return waitUntil([page] { return !page->editor() && !page->draft(); });
    }

    // The sheet's save has been answered.
    static bool settled(SpellingEditor *editor)
    {
        // Polls the editor itself, so it suits a save that is expected to be refused and to leave
        // the sheet open. After a save that should succeed, use closed().
        return waitUntil([editor] { return !editor->saving(); });
    }
};

TEST_F(WindowTest, NoFileShowsTheEmptyStateAndACountOfNone)
{
    VocabularyPage *page = open();
    EXPECT_EQ(page->windowTitle(), QStringLiteral("Tovask \u00B7 Vocabulary"));
    EXPECT_EQ(page->size(), QSize(446, 480));
    EXPECT_EQ(shown(page), QStringLiteral("empty"));
    // A count, not a switch.
    EXPECT_EQ(child<QLabel>(page, "count")->text(), QStringLiteral("0 of 256 words"));
    EXPECT_TRUE(child<QPushButton>(page, "add")->isEnabled());
    // Opening the window only reads: with no file to show, not even its directory may be created.
    EXPECT_FALSE(std::filesystem::exists(m_home.path() / ".local" / "share" / "Tovask"));
}

TEST_F(WindowTest, FullVocabularyDisablesAddButStillEdits)
{
    // Fills the vocabulary to its limit with w0 to w255, so one more word would be the 257th.
    Words many;
    for (int i = 0; i < 256; ++i) {
        many.push_back(word(QStringLiteral("w%1").arg(i)));
    }
    VocabularyPage *page = open(many);
    EXPECT_EQ(child<QLabel>(page, "count")->text(), QStringLiteral("256 of 256 words"));
    EXPECT_FALSE(child<QPushButton>(page, "add")->isEnabled());

    rows(page).at(3).click();
    SpellingEditor *editor = sheet(page);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isNew());
    child<QPushButton>(editor, "delete")->click();
    ASSERT_TRUE(waitUntil([editor] { return editor->confirmation() && editor->confirmation()->isVisible(); }));
    child<QPushButton>(editor->confirmation(), "confirmDelete")->click();
    EXPECT_TRUE(closed(page));
    EXPECT_EQ(page->words().size(), 255u);
    // The clicked row held w3. With it gone, the later words move up by one and index 3 holds w4,
    // which shows that the right entry was removed.
    EXPECT_EQ(page->words().at(3).preferred, QStringLiteral("w4"));
    EXPECT_TRUE(child<QPushButton>(page, "add")->isEnabled());
}

// The query is matched as a plain substring of the spelling or an alias, ignoring case. "t" finds
// Other by a letter in its middle, and "one" finds the same word by its alias alone. The query is
// not trimmed: "vask " with its trailing space finds nothing, although both Tovask and its alias
// end in "vask".
TEST_F(WindowTest, SearchFindsWordsByAnyAliasWhateverTheCapitalization)
{
    VocabularyPage *page = open({word(QStringLiteral("Tovask"), {QStringLiteral("toe vask")}),
                                 word(QStringLiteral("Other"), {QStringLiteral("other one")}),
                                 word(QStringLiteral("Third"))});
    auto *search = child<QLineEdit>(page, "search");
    const std::vector<std::pair<QString, std::vector<qsizetype>>> table = {
        {QString(), {0, 1, 2}},
        {QStringLiteral("TOE V"), {0}},
        {QStringLiteral("one"), {1}},
        {QStringLiteral("t"), {0, 1, 2}},
        {QStringLiteral("vask "), {}},
        {QStringLiteral("zzz"), {}},
    };
    for (const auto &[query, expected] : table) {
        SCOPED_TRACE(query.toStdString());
        search->setText(query);
        EXPECT_EQ(page->matches(), expected);
        if (expected.empty()) {
            EXPECT_EQ(shown(page), QStringLiteral("noMatches"));
        } else {
            EXPECT_EQ(shown(page), QStringLiteral("list"));
            // Has to be an ASSERT, since front() on an empty vector is undefined.
            ASSERT_EQ(rows(page).size(), expected.size());
            // For "one" the single row shown is row 0, but its index must be 1, the place of Other
            // in the full list.
            EXPECT_EQ(rows(page).front().index(), expected.front());
        }
    }
}

TEST_F(WindowTest, EditingAFilteredRowReplacesItsOwnEntryAndClearsTheSearch)
{
    const Words five = {word(QStringLiteral("One")), word(QStringLiteral("Two")),
                        word(QStringLiteral("Three"), {QStringLiteral("tree")}), word(QStringLiteral("Four")),
                        word(QStringLiteral("Five"))};
    VocabularyPage *page = open(five);
    // Only the third word matches, through its alias, as "Three" itself does not contain "tree".
    // The row shown as number 0 therefore stands for entry 2, and an edit that used the row number
    // would overwrite "One".
    child<QLineEdit>(page, "search")->setText(QStringLiteral("tree"));
    ASSERT_EQ(rows(page).size(), 1u);
    EXPECT_EQ(rows(page).front().detail(), QStringLiteral("tree"));
    rows(page).front().click();
    SpellingEditor *editor = sheet(page);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->spelling(), QStringLiteral("Three"));
    EXPECT_EQ(editor->aliases(), QStringLiteral("tree"));
    // A blank line and a Shift+Return line break among the aliases.
    type(editor, QStringLiteral("Drei"), QStringLiteral("\ndry\n\u2028three\n"));
    press(editor->findChild<QLineEdit *>(), Qt::Key_Return);
    ASSERT_TRUE(closed(page));

    Words expected = five;
    // The typed text splits into an empty line, "dry", another empty line, "three" and a last
    // empty one. Empty lines are dropped, which leaves two aliases in the order typed.
    expected[2] = word(QStringLiteral("Drei"), {QStringLiteral("dry"), QStringLiteral("three")});
    EXPECT_EQ(page->words(), expected);
    EXPECT_EQ(m_store.load().words, expected);
    // The baseline has to move on to the file just written, because the next save is checked
    // against it.
    EXPECT_EQ(page->baseline(), m_store.load().snapshot);
    EXPECT_TRUE(page->query().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(page, "search")->text().isEmpty());
    EXPECT_EQ(rows(page).size(), 5u);
    EXPECT_EQ(child<QLabel>(page, "count")->text(), QStringLiteral("5 of 256 words"));
}

// The write and its fsync happen off the main thread: the sheet waits for the answer with
// its buttons off, and the page changes only once the file holds the change.
TEST_F(WindowTest, TheSheetWaitsForASaveMadeInTheBackground)
{
    VocabularyPage *page = open({word(QStringLiteral("One"))});
    rows(page).front().click();
    SpellingEditor *editor = sheet(page);
    ASSERT_NE(editor, nullptr);
    type(editor, QStringLiteral("Uno"), QString());
    child<QPushButton>(editor, "save")->click();
    // Nothing from here to closed() runs the event loop, so the answer cannot arrive in between,
    // however fast the write is, and the waiting state can be checked reliably.
    EXPECT_TRUE(editor->saving());
    for (const char *name : {"save", "cancel", "delete"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(child<QPushButton>(editor, name)->isEnabled());
    }
    // Escape would normally close the sheet, but while a save is under way it must be ignored.
    press(editor->findChild<QLineEdit *>(), Qt::Key_Escape);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(page->words(), Words{word(QStringLiteral("One"))});

    ASSERT_TRUE(closed(page));
    EXPECT_EQ(page->words(), Words{word(QStringLiteral("Uno"))});
    EXPECT_EQ(m_store.load().words, page->words());
    EXPECT_EQ(page->baseline(), m_store.load().snapshot);
}

// A search set from code goes into the field and rebuilds the rows once.
TEST_F(WindowTest, ASearchSetFromCodeRebuildsOnce)
{
    VocabularyPage *page = open({word(QStringLiteral("One")), word(QStringLiteral("Two"))});
    auto *view = page->findChild<WordListView *>();
    ASSERT_NE(view, nullptr);
    int resets = 0;
    // Declared after the counter and so destroyed before it, which cuts the connection while the
    // counter still exists. The model belongs to the fixture's window and lives on after the test
    // body.
    QObject context;
    QObject::connect(view->model(), &QAbstractItemModel::modelReset, &context, [&resets] { ++resets; });
    page->setQuery(QStringLiteral("tw"));
    // Setting the query also changes the field's text. If that change came back as a search of its
    // own, the model would be reset twice.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(child<QLineEdit>(page, "search")->text(), QStringLiteral("tw"));
    EXPECT_EQ(rows(page).size(), 1u);
}

TEST_F(WindowTest, AChangeMadeElsewhereIsRefusedUntilReloaded)
{
    VocabularyPage *page = open({word(QStringLiteral("Tovask"))});
    const auto before = page->baseline();
    const Words elsewhere = {word(QStringLiteral("Tovask")), word(QStringLiteral("Elsewhere"))};
    // Plays another writer: it passes the snapshot now in the file, so this save goes through, and
    // the page is left with an older baseline.
    m_store.save(elsewhere, m_store.load().snapshot);

    child<QPushButton>(page, "add")->click();
    SpellingEditor *editor = sheet(page);
    ASSERT_NE(editor, nullptr);
    type(editor, QStringLiteral("Mine"), QString());
    child<QPushButton>(editor, "save")->click();
    ASSERT_TRUE(settled(editor));
    // The page's save is refused because the file no longer matches its baseline. The typed text,
    // the page's words and the baseline all stay as they were, so nothing from either side is
    // lost.
    EXPECT_EQ(editor->errorText(), message(Case::changed));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->spelling(), QStringLiteral("Mine"));
    EXPECT_EQ(page->words(), Words{word(QStringLiteral("Tovask"))});
    EXPECT_EQ(page->baseline(), before);

    press(editor->findChild<QLineEdit *>(), Qt::Key_Escape);
    ASSERT_TRUE(closed(page));
    child<QToolButton>(page, "reload")->click();
    // Checked without a wait, as a reload from the button is expected to be complete when click()
    // returns.
    EXPECT_EQ(page->words(), elsewhere);
    EXPECT_EQ(rows(page).size(), 2u);
}

TEST_F(WindowTest, SheetRefusalsStayOpenWithTheReason)
{
    VocabularyPage *page = open({word(QStringLiteral("Tovask"), {QStringLiteral("toe vask")})});
    QStringList seventeen;
    for (int i = 0; i < 17; ++i) {
        seventeen << QStringLiteral("alias %1").arg(i);
    }
    struct Row
    {
        const char *name;
        QString spelling;
        QString aliases;
        bool saveEnabled;
        // Empty where the save button is off, so that no save is made and there is no refusal to
        // check.
        std::optional<Case> refused;
    };
    // An empty spelling turns the button off, while a single space leaves it on and is refused on
    // saving. Among the aliases an empty line is dropped, but a line of one space counts as an
    // alias and is refused. "Toe Vask" repeats an alias of Tovask, since capitalization does not
    // make a phrase different.
    const std::vector<Row> table = {
        {"empty spelling", QString(), QString(), false, std::nullopt},
        {"lone space", QStringLiteral(" "), QString(), true, Case::phrase},
        {"alias line of one space", QStringLiteral("New"), QStringLiteral("ok\n \n"), true, Case::phrase},
        {"alias with a no-break space", QStringLiteral("New"), QStringLiteral("new\u00A0one"), true, Case::phrase},
        {"capitalization of an existing alias", QStringLiteral("Toe Vask"), QString(), true, Case::repeated},
        {"seventeen aliases", QStringLiteral("New"), seventeen.join(QLatin1Char('\n')), true, Case::count},
    };
    child<QPushButton>(page, "add")->click();
    SpellingEditor *editor = sheet(page);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isNew());
    // Searched for directly because child() would record the missing button as a failure, and here
    // its absence is what is wanted: a new word has nothing to delete.
    EXPECT_EQ(editor->findChild<QPushButton *>(QStringLiteral("delete")), nullptr);
    const auto baseline = page->baseline();
    // The cases share one sheet, so each also shows that an earlier refusal leaves the sheet
    // usable and that its message gives way to the next.
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        type(editor, row.spelling, row.aliases);
        auto *save = child<QPushButton>(editor, "save");
        EXPECT_EQ(save->isEnabled(), row.saveEnabled);
        if (!row.refused) {
            continue;
        }
        save->click();
        ASSERT_TRUE(settled(editor));
        EXPECT_EQ(editor->errorText(), message(*row.refused));
        EXPECT_EQ(child<QLabel>(editor, "error")->text(), message(*row.refused));
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(page->words().size(), 1u);
        EXPECT_EQ(page->baseline(), baseline);
    }
    // Correcting the text and saving again closes the sheet.
    type(editor, QStringLiteral("New"), QStringLiteral("new one"));
    child<QPushButton>(editor, "save")->click();
    EXPECT_TRUE(closed(page));
    // A new word goes to the end of the list.
    EXPECT_EQ(m_store.load().words.back(), word(QStringLiteral("New"), {QStringLiteral("new one")}));
}

TEST_F(WindowTest, SheetTextIsInkOnPaper)
{
    VocabularyPage *page = open({word(QStringLiteral("Tovask"), {QStringLiteral("toe vask")})});
    rows(page).front().click();
    SpellingEditor *editor = sheet(page);
    ASSERT_NE(editor, nullptr);
    for (QWidget *field : std::initializer_list<QWidget *>{editor->findChild<QLineEdit *>(),
                                                           editor->findChild<QPlainTextEdit *>()}) {
        SCOPED_TRACE(field->metaObject()->className());
        // A widget may get its final palette only when it is polished, so this is forced before
        // the colour is read.
        field->ensurePolished();
        // Compared by rgb(), since two QColor values of the same colour can differ in their colour
        // spec and then compare unequal.
        EXPECT_EQ(field->palette().color(QPalette::Text).rgb(), Palette::ink().rgb());
    }
    EXPECT_EQ(editor->palette().color(QPalette::Window).rgb(), Palette::paper().rgb());
}

TEST_F(WindowTest, DeleteAsksFirstAndDeletingTheLastWordSavesAnEmptyList)
{
    VocabularyPage *page = open({word(QStringLiteral("Tovask"), {QStringLiteral("toe vask")})});
    rows(page).front().click();
    SpellingEditor *editor = sheet(page);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->aliases(), QStringLiteral("toe vask"));

    child<QPushButton>(editor, "delete")->click();
    ASSERT_TRUE(waitUntil([editor] { return editor->confirmation() && editor->confirmation()->isVisible(); }));
    // The question is open, but nothing has been removed yet. Keeping the word must bring the
    // sheet back with the list untouched, which the checks below confirm before the deletion is
    // made for real.
    EXPECT_TRUE(editor->deleting());
    EXPECT_EQ(editor->confirmation()->text(), QStringLiteral("Delete this word and its aliases?"));
    child<QPushButton>(editor->confirmation(), "keep")->click();
    ASSERT_TRUE(waitUntil([editor] { return !editor->confirmation(); }));
    EXPECT_FALSE(editor->deleting());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(page->words().size(), 1u);

    child<QPushButton>(editor, "delete")->click();
    ASSERT_TRUE(waitUntil([editor] { return editor->confirmation() && editor->confirmation()->isVisible(); }));
    child<QPushButton>(editor->confirmation(), "confirmDelete")->click();
    ASSERT_TRUE(closed(page));
    EXPECT_TRUE(page->words().empty());
    // Deleting the last word writes an empty array and does not remove the file, so there is still
    // a snapshot for later saves to be checked against.
    EXPECT_EQ(m_store.load().snapshot->bytes, QByteArray("[]"));
    EXPECT_EQ(shown(page), QStringLiteral("empty"));
    EXPECT_EQ(child<QLabel>(page, "count")->text(), QStringLiteral("0 of 256 words"));
}

TEST_F(WindowTest, AFailedLoadReplacesTheListUntilAReloadSucceeds)
{
    std::filesystem::create_directories(m_home.path() / ".local" / "share" / "Tovask");
    const auto file = m_home.path() / ".local" / "share" / "Tovask" / "dictation-words.json";
    // The target is relative and nothing of that name is in the new directory, so the link leads
    // nowhere. Reading it must end as a storage problem and must not pass for a missing file,
    // which would show the empty state.
    std::filesystem::create_symlink("elsewhere", file);
    VocabularyPage *page = open();
    EXPECT_EQ(shown(page), QStringLiteral("problem"));
    EXPECT_EQ(child<QLabel>(page, "problem")->text(), message(Case::storage));
    EXPECT_FALSE(child<QPushButton>(page, "add")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>(page, "search")->isEnabled());

    // Removes the link itself. After that no file exists, which is why the save that follows
    // passes nullopt.
    std::filesystem::remove(file);
    m_store.save({word(QStringLiteral("Back"))}, std::nullopt);
    child<QToolButton>(page, "reload")->click();
    EXPECT_FALSE(page->problem());
    EXPECT_EQ(shown(page), QStringLiteral("list"));
    EXPECT_TRUE(child<QPushButton>(page, "add")->isEnabled());
}

TEST_F(WindowTest, ShowKeepsAnOpenWindowAndStartsAClosedOneOver)
{
    VocabularyPage *page = open({word(QStringLiteral("One"))});
    child<QPushButton>(page, "add")->click();
    ASSERT_NE(sheet(page), nullptr);
    // Showing a window that is already open must neither replace the page nor close the sheet
    // being edited.
    m_owner.show();
    EXPECT_EQ(m_owner.window(), page);
    EXPECT_NE(page->editor(), nullptr);
    press(page->editor()->findChild<QLineEdit *>(), Qt::Key_Escape);
    ASSERT_TRUE(closed(page));

    page->close();
    m_store.save({word(QStringLiteral("Two"))}, m_store.load().snapshot);
    // The owner keeps its page when the window is closed, so the same pointer comes back. open()
    // is given no words here and leaves the file saved above as it is.
    ASSERT_EQ(open(), page);
    EXPECT_TRUE(m_owner.window()->isVisible());
    EXPECT_EQ(m_owner.window()->words(), Words{word(QStringLiteral("Two"))});
}

// The window appears once its page shows the file: never first empty, nor with the words
// of an earlier reading.
TEST_F(WindowTest, TheWindowAppearsOnceTheFileIsRead)
{
    const Words first = {word(QStringLiteral("One")), word(QStringLiteral("Two"))};
    m_store.save(first, std::nullopt);
    m_owner.show();
    VocabularyPage *page = m_owner.window();
    ASSERT_NE(page, nullptr);
    // show() makes the page at once, but the reading is answered through the event loop, which has
    // not run since, so the window cannot be visible yet.
    EXPECT_FALSE(page->isVisible());
    ASSERT_TRUE(waitUntil([page] { return page->isVisible(); }));
    EXPECT_EQ(page->words(), first);
    EXPECT_EQ(shown(page), QStringLiteral("list"));
    EXPECT_EQ(child<QLabel>(page, "count")->text(), QStringLiteral("2 of 256 words"));

    page->close();
    const Words second = {word(QStringLiteral("Three"))};
    m_store.save(second, m_store.load().snapshot);
    // Asked twice before it appears, as a double click on the menu does.
    m_owner.show();
    m_owner.show();
    // The page still holds the words of the first reading here, so appearing now would show an
    // outdated list.
    EXPECT_FALSE(page->isVisible());
    ASSERT_TRUE(waitUntil([page] { return page->isVisible(); }));
    EXPECT_EQ(m_owner.window(), page);
    EXPECT_EQ(page->words(), second);
    EXPECT_EQ(page->baseline(), m_store.load().snapshot);
    EXPECT_EQ(rows(page).size(), 1u);
}

// A reopened window is the same page, and shows what a new one would: the file as it is
// now, with no sheet, search, current row or scrolling left from before.
TEST_F(WindowTest, AReopenedWindowShowsTheFileAsItIsNowAndNothingLeftOver)
{
    Words before;
    for (int i = 0; i < 40; ++i) {
        before.push_back(word(QStringLiteral("Word %1").arg(i), {QStringLiteral("alias %1").arg(i)}));
    }
    VocabularyPage *page = open(before);
    auto *view = page->findChild<WordListView *>();
    ASSERT_NE(view, nullptr);
    child<QLineEdit>(page, "search")->setText(QStringLiteral("word 3"));
    // "word 3" matches Word 3 and Word 30 to Word 39, eleven in all, whatever the case. The last
    // of them is at row 10, made current below.
    ASSERT_EQ(rows(page).size(), 11u);
    view->setCurrentIndex(view->model()->index(10, 0));
    view->scrollToBottom();
    // Makes sure the list really is scrolled, as otherwise finding it at 0 after the reopening
    // would prove nothing.
    ASSERT_GT(view->verticalScrollBar()->value(), 0);
    rows(page).back().click();
    SpellingEditor *editor = sheet(page);
    ASSERT_NE(editor, nullptr);
    type(editor, QStringLiteral("Unsaved"), QString());

    // Closed with the sheet still open, then the file is changed elsewhere.
    page->close();
    Words after = before;
    // Keeps Word 0 to Word 29 and adds one, so the file then holds 31 words.
    after.resize(30);
    after.push_back(word(QStringLiteral("Elsewhere"), {QStringLiteral("else where")}));
    m_store.save(after, m_store.load().snapshot);
    open();

    ASSERT_EQ(m_owner.window(), page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->editor(), nullptr);
    EXPECT_FALSE(page->draft());
    // The page having no current editor is not enough: a sheet that was only hidden would still be
    // found among its children.
    EXPECT_TRUE(page->findChildren<SpellingEditor *>().isEmpty());
    EXPECT_TRUE(page->query().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(page, "search")->text().isEmpty());
    EXPECT_EQ(page->words(), after);
    EXPECT_EQ(page->baseline(), m_store.load().snapshot);
    EXPECT_EQ(shown(page), QStringLiteral("list"));
    EXPECT_EQ(rows(page).size(), after.size());
    EXPECT_EQ(rows(page).back().detail(), QStringLiteral("else where"));
    EXPECT_EQ(child<QLabel>(page, "count")->text(), QStringLiteral("31 of 256 words"));
    EXPECT_FALSE(view->currentIndex().isValid());
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_EQ(m_store.load().words, after);

    // A reopening after the page's own save keeps showing the file, and saves go on from it.
    rows(page).front().click();
    editor = sheet(page);
    ASSERT_NE(editor, nullptr);
    type(editor, QStringLiteral("First"), QString());
    child<QPushButton>(editor, "save")->click();
    ASSERT_TRUE(closed(page));
    view->setCurrentIndex(view->model()->index(5, 0));
    view->scrollToBottom();
    page->close();
    open();
    // The sheet was saved with no aliases, so the first entry loses its "alias 0" along with its
    // old spelling.
    after.front() = word(QStringLiteral("First"));
    EXPECT_EQ(page->words(), after);
    EXPECT_EQ(page->baseline(), m_store.load().snapshot);
    EXPECT_FALSE(view->currentIndex().isValid());
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    // A second save after the reopening succeeds only if the page took over the snapshot it has
    // just read. With an older one it would be refused as changed.
    child<QPushButton>(page, "add")->click();
    editor = sheet(page);
    ASSERT_NE(editor, nullptr);
    type(editor, QStringLiteral("Last"), QString());
    child<QPushButton>(editor, "save")->click();
    ASSERT_TRUE(closed(page));
    after.push_back(word(QStringLiteral("Last")));
    EXPECT_EQ(m_store.load().words, after);
    EXPECT_EQ(page->words(), after);
}

// A new window and a reopened one both start in the search field, whatever was focused
// when it closed; the field's clear button shows only while it holds text.
TEST_F(WindowTest, AReopenedWindowStartsInAnEmptySearchField)
{
    VocabularyPage *page = open({word(QStringLiteral("One"))});
    auto *search = child<QLineEdit>(page, "search");
    ASSERT_TRUE(waitUntil([page] { return page->isActiveWindow() && page->focusWidget(); }));
    EXPECT_EQ(page->focusWidget(), search);
    // The clear button is a tool button inside the field that exists even while it is not shown,
    // so its opacity is what tells. It fades in and out, which is why the callers wait, and a
    // button without the property reads as 0.
    const auto clearShown = [search] {
        for (const QToolButton *button : search->findChildren<QToolButton *>()) {
            if (button->property("opacity").toReal() > 0) {
                return true;
            }
        }
        return false;
    };
    search->setText(QStringLiteral("on"));
    ASSERT_TRUE(waitUntil(clearShown));
    // Moves the focus away from the search field, so that finding it there after the reopening is
    // a result of starting over.
    child<QWidget>(page, "reload")->setFocus();
    ASSERT_TRUE(waitUntil([page] { return page->focusWidget() != child<QLineEdit>(page, "search"); }));

    page->close();
    open();
    ASSERT_TRUE(waitUntil([page] { return page->isActiveWindow() && page->focusWidget(); }));
    EXPECT_EQ(page->focusWidget(), search);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !clearShown(); })) << "the clear button shows in an empty field";
}

// A save still under way when the window closes lands in the file, but the reopened page,
// which read the file afresh, does not apply it a second time.
TEST_F(WindowTest, ASaveUnderWayWhenTheWindowClosesIsNotAppliedToTheReopenedPage)
{
    VocabularyPage *page = open({word(QStringLiteral("One"))});
    child<QPushButton>(page, "add")->click();
    SpellingEditor *editor = sheet(page);
    ASSERT_NE(editor, nullptr);
    type(editor, QStringLiteral("Added"), QString());
    child<QPushButton>(editor, "save")->click();
    ASSERT_TRUE(editor->saving());
    const Words saved = {word(QStringLiteral("One")), word(QStringLiteral("Added"))};
    // Waits for the write without running the event loop, which would deliver its answer.
    for (int i = 0; i < 2000 && m_store.load().words != saved; ++i) {
        QThread::msleep(5);
    }
    ASSERT_EQ(m_store.load().words, saved);

    page->close();
    open();
    ASSERT_EQ(m_owner.window(), page);
    EXPECT_EQ(page->words(), saved);
    // Gives the answer of the old save time to arrive. If the page applied it again, the list
    // would hold One, Added and Added, three rows and not two.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(2);
    }
    EXPECT_EQ(page->words(), saved);
    EXPECT_EQ(page->baseline(), m_store.load().snapshot);
    EXPECT_EQ(page->editor(), nullptr);
    EXPECT_EQ(rows(page).size(), 2u);
}

// Each opening starts the same page over: whatever one opening makes (a read's context, a
// sheet, its widgets) is gone by the next, so the thousandth opening costs what the first did.
TEST_F(WindowTest, OpeningAgainAndAgainLeavesNothingBehind)
{
    Words words;
    for (int i = 0; i < 40; ++i) {
        words.push_back(word(QStringLiteral("Word %1").arg(i), {QStringLiteral("alias %1").arg(i)}));
    }
    VocabularyPage *page = open(words);
    struct Census
    {
        qsizetype pageObjects;
        qsizetype widgets;
        qsizetype windows;
        qsizetype applicationChildren;
    };
    // Counted on an opened page, which has just started over.
    const auto census = [page] {
        // Objects given to deleteLater() stay until their deferred delete is delivered. Without
        // this they would be counted as left behind, or not, depending on timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The application's children are counted apart, since an object parented to the
        // application would not show among the page's own.
        return Census{page->findChildren<QObject *>().size(), QApplication::allWidgets().size(),
                      QGuiApplication::allWindows().size(), qApp->children().size()};
    };
    const Census once = census();
    // The sheet is open at every third closing and the file changes at every fifth, so rounds 0
    // and 15 do both and others do one or neither. The counts must match the first opening in each
    // round, so even one leftover object fails.
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        // Closed with its sheet open now and then.
        if (i % 3 == 0) {
            child<QPushButton>(page, "add")->click();
            ASSERT_NE(sheet(page), nullptr);
        }
        page->close();
        if (i % 5 == 0) {
            Words changed = m_store.load().words;
            changed.front().preferred = QStringLiteral("Changed %1").arg(i);
            m_store.save(changed, m_store.load().snapshot);
        }
        ASSERT_EQ(open(), page);
        const Census now = census();
        EXPECT_EQ(now.pageObjects, once.pageObjects);
        EXPECT_EQ(now.widgets, once.widgets);
        EXPECT_EQ(now.windows, once.windows);
        EXPECT_EQ(now.applicationChildren, once.applicationChildren);
    }
}

// Rows elide from a bounded start of a long line; the result is the whole line's.
TEST(WordRowTest, ElidesALongLineAsTheWholeLineWouldBe)
{
    const auto repeated = [](const QString &piece, int times) {
        QString text;
        for (int i = 0; i < times; ++i) {
            text += piece;
        }
        return text;
    };
    QStringList aliases;
    for (int a = 0; a < 16; ++a) {
        // Each alias is 125 or 126 characters long, and the sixteen joined with their separators
        // come to 2081, far more than a row can show.
        aliases << QStringLiteral("w0 a%1").arg(a) + QString(120, QLatin1Char('x'));
    }
    // The texts are chosen so that a cut at a fixed number of UTF-16 units could go wrong: between
    // a letter and its accent, inside one letter with 600 marks, or between the halves of a
    // surrogate pair. The last one has direction marks that first appear after 125 characters,
    // beyond what is visible, where they might still affect the layout of the start.
    const std::vector<std::pair<const char *, QString>> texts = {
        {"short", QStringLiteral("toe vask")},
        {"alias line", aliases.join(QStringLiteral("  \u00B7  "))},
        {"accents", repeated(QStringLiteral("e\u0301"), 400)},
        {"marks on one letter", QLatin1Char('a') + repeated(QStringLiteral("\u0301"), 600)},
        {"astral", repeated(QStringLiteral("\U0001F600 "), 300)},
        {"right to left", repeated(QStringLiteral("\u0645\u0631\u062D\u0628\u0627 "), 200)},
        {"wide", repeated(QStringLiteral("\u8A9E\u5F59"), 400)},
        {"direction marks beyond the row", aliases.join(QStringLiteral(" \u200F\u2067 "))},
    };
    for (const QFont &font : {Typeface::sized(WordStyle::caption), Typeface::sized(WordStyle::body, QFont::DemiBold)}) {
        const QFontMetrics metrics(font);
        for (const auto &[name, text] : texts) {
            for (const int width : {1, 40, 352}) {
                SCOPED_TRACE(std::string(name) + " at " + std::to_string(width));
                // Qt's result for the whole text is the reference, so a shortcut taken for speed
                // may not change a single character.
                EXPECT_EQ(WordRow::elided(text, metrics, width), metrics.elidedText(text, Qt::ElideRight, width));
            }
        }
    }
}

TEST(VocabularySelfTest, Passes)
{
    // The self-test is judged only by whether an exception leaves it.
    EXPECT_NO_THROW(VocabularyWindow::selfTest());
}

} // namespace
