/*
 * Shows the vocabulary and turns the user's actions into reads and writes of its file. Words come
 * in through take(), after reload() or reset(), and changes go out through save(), which edits a
 * copy and updates the page once the store has written it. m_baseline is the file as the loaded
 * words know it and goes along with a save, so the store can refuse when the file has changed
 * since. Work off the main thread runs under m_session, and reset() replaces that object to cut
 * off results still on their way. refresh() then picks what the list area shows.
 */
#include "vocabularypage.h"
#include "ui/palette.h"
#include "ui/roundbutton.h"

#include "bridge/background.h"
#include "bridge/voiceerror.h"
#include "ui/typeface.h"
#include "ui/symbol.h"
#include "ui/textlabel.h"
#include "spellingeditor.h"
#include "wordlist.h"
#include "wordlistview.h"
#include "wordstyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int pageWidth = 446;
constexpr int pageHeight = 480;
constexpr int padding = 22;
constexpr int spacing = 14;
// The store refuses more than this many words with a constant of its own, and the count text in
// refresh() spells the number out too; the three have to agree.
constexpr std::size_t maximumWords = 256;

QLabel *symbol(const QString &name, const QColor &colour, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(Symbol::pixmap(name, size, colour, 2.0));
    label->setFixedSize(size, size);
    return label;
}

// The same image when disabled: the button's own dimming is the only change.
QIcon steadyIcon(const QString &name, const QColor &colour, int size)
{
    const QPixmap image = Symbol::pixmap(name, size, colour, 2.0);
    QIcon icon;
    icon.addPixmap(image, QIcon::Normal);
    // Without this, Qt would derive a greyed image for the disabled state.
    icon.addPixmap(image, QIcon::Disabled);
    return icon;
}

} // namespace

VocabularyPage::VocabularyPage(VocabularyStore store, QWidget *parent)
    : QWidget(parent), m_store(std::move(store)), m_session(new QObject(this))
{
    setPalette(Palette::light());
    setAutoFillBackground(true);
    setFont(Typeface::sized(WordStyle::body));
    setFixedSize(pageWidth, pageHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);

    auto *header = new QHBoxLayout;
    header->setSpacing(9);
    header->addWidget(symbol(QStringLiteral("cat.fill"), Palette::orange(), WordStyle::title2 + 3, this));
    header->addWidget(new TextLabel(tr("Vocabulary"), Typeface::sized(WordStyle::title, QFont::Bold),
                                    Palette::ink(), this));
    header->addStretch(1);
    auto *reload = new QToolButton(this);
    reload->setObjectName(QStringLiteral("reload"));
    reload->setAutoRaise(true);
    reload->setIcon(steadyIcon(QStringLiteral("arrow.clockwise"), Palette::ink(), 16));
    reload->setIconSize(QSize(16, 16));
    reload->setToolTip(tr("Reload vocabulary"));
    reload->setAccessibleName(tr("Reload vocabulary"));
    reload->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    reload->setCursor(Qt::PointingHandCursor);
    connect(reload, &QToolButton::clicked, this, &VocabularyPage::reload);
    header->addWidget(reload);
    layout->addLayout(header);

    auto *intro =
        new TextLabel(tr("Set how names and phrases appear in your dictation. Changes stay on this Mac."),
                      Typeface::sized(WordStyle::body), Palette::muted(), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(tr("Search words and aliases"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The signal fires inside setText() and clear(), so the flag is still set when a change
        // made by code arrives here.
        if (!m_quietSearch) {
            setQuery(text);
        }
    });
    layout->addWidget(m_search);

    // The list area: a white card with rounded corners holding whichever state applies.
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("listCard"));
    // The one style sheet of the list: its rows are painted, never styled one by one.
    card->setStyleSheet(QStringLiteral("#listCard { background: white; border-radius: 13px; }"
                                       "#list, #list > QWidget { background: transparent; }"));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 4, 0, 4);
    m_content = new QStackedWidget(card);
    cardLayout->addWidget(m_content);
    layout->addWidget(card, 1);

    m_problemLabel = new TextLabel(QString(), Typeface::sized(WordStyle::body), Palette::red(), m_content);
    m_problemLabel->setObjectName(QStringLiteral("problem"));
    m_problemLabel->setAlignment(Qt::AlignCenter);
    m_problemLabel->setWordWrap(true);
    m_problemLabel->setMargin(16);
    m_content->addWidget(m_problemLabel);

    m_empty = new QWidget(m_content);
    m_empty->setObjectName(QStringLiteral("empty"));
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setSpacing(8);
    emptyLayout->addStretch(1);
    auto *emptySymbol = symbol(QStringLiteral("textformat.abc"), Palette::orange(), WordStyle::title + 6, m_empty);
    emptyLayout->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(new TextLabel(tr("Add your first word"),
                                         Typeface::sized(WordStyle::body, QFont::DemiBold), Palette::ink(),
                                         m_empty),
                           0, Qt::AlignHCenter);
    auto *example = new TextLabel(tr("For example, write “Tovask” when you say “toe vask”."),
                                  Typeface::sized(WordStyle::body), Palette::muted(), m_empty);
    example->setAlignment(Qt::AlignCenter);
    example->setWordWrap(true);
    emptyLayout->addWidget(example);
    emptyLayout->addStretch(1);
    m_content->addWidget(m_empty);

    m_noMatches =
        new TextLabel(tr("No matching words"), Typeface::sized(WordStyle::body), Palette::muted(), m_content);
    m_noMatches->setObjectName(QStringLiteral("noMatches"));
    m_noMatches->setAlignment(Qt::AlignCenter);
    m_content->addWidget(m_noMatches);

    m_list = new WordList(this);
    m_view = new WordListView(m_content);
    m_view->setObjectName(QStringLiteral("list"));
    m_view->setModel(m_list);
    connect(m_view, &WordListView::opened, this, [this](const QModelIndex &index) {
        // edit() wants an index into words(), which a row number is not while a search hides some
        // of them: when matches() holds 4 and 9, the second row is row 1 but stands for word 9.
        edit(index.data(WordList::IndexRole).value<qsizetype>());
    });
    m_content->addWidget(m_view);

    auto *footer = new QHBoxLayout;
    m_count = new TextLabel(QString(), Typeface::sized(WordStyle::body), Palette::muted(), this);
    m_count->setObjectName(QStringLiteral("count"));
    footer->addWidget(m_count);
    footer->addStretch(1);
    m_add = new RoundButton(tr("Add word"), RoundButton::Kind::prominent, this);
    m_add->setObjectName(QStringLiteral("add"));
    m_add->setIcon(steadyIcon(QStringLiteral("plus"), Qt::white, 12));
    m_add->setIconSize(QSize(12, 12));
    connect(m_add, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
    footer->addWidget(m_add);
    layout->addLayout(footer);

    refresh();
}

VocabularyPage::~VocabularyPage() = default;

const std::vector<Spelling> &VocabularyPage::words() const
{
    return m_list->words();
}

const QString &VocabularyPage::query() const
{
    return m_list->query();
}

std::vector<qsizetype> VocabularyPage::matches() const
{
    return m_list->matches();
}

void VocabularyPage::setQuery(const QString &query)
{
    // Typing comes here from the field; a query set from code goes into the field
    // without coming back, so the rows are rebuilt once either way.
    if (m_search->text() != query) {
        // Not by blocking the field's signals: the field itself follows them (its clear
        // button shows only while it holds text).
        const QScopedValueRollback quiet(m_quietSearch, true);
        m_search->setText(query);
    }
    m_list->setQuery(query);
    refresh();
}

// Runs on the calling thread. When the read throws, words and baseline stay as they were, hidden
// behind the message until a later read succeeds.
void VocabularyPage::reload()
{
    try {
        take(m_store.loadChanged(m_baseline));
    } catch (const std::exception &error) {
        m_problem = describe(error);
    }
    refresh();
}

// None means the file still matches the baseline. Contents without a snapshot mean there is no
// file, so the list empties; otherwise words and baseline are replaced together, which keeps one
// describing the other.
void VocabularyPage::take(std::optional<VocabularyStore::Contents> contents)
{
    // The words shown are always what the baseline holds, so a file that still equals it
    // needs no decoding: then they stay as they are.
    if (contents) {
        m_baseline = std::move(contents->snapshot);
        m_list->setWords(std::move(contents->words));
    }
    // Also for an unchanged file: after a failed read, one that finds the known contents again
    // brings the list back.
    m_problem.reset();
}

void VocabularyPage::reset(std::function<void()> ready)
{
    // Replaced rather than reused: work started earlier stays bound to the deleted object, and the
    // read below to the new one.
    delete m_session;
    m_session = new QObject(this);
    // Gone at once, not later: a sheet left for the event loop would show over the page.
    delete m_editor;
    // Deleting the sheet does not finish it, so closeDraft() is not relied on to clear the draft.
    m_draft.reset();
    if (QWidget *focused = focusWidget()) {
        focused->clearFocus();
    }
    m_view->setCurrentIndex(QModelIndex());
    m_view->scrollToTop();
    {
        // The list is refreshed once, when the file has been read.
        const QScopedValueRollback quiet(m_quietSearch, true);
        m_search->clear();
    }
    m_list->setQuery(QString());
    // This read is the one a first showing would make.
    m_appeared = true;
    // Decoding a full vocabulary takes longer than a frame.
    Background::run(
        m_session, [store = m_store, known = m_baseline] { return store.loadChanged(known); },
        [this, ready = std::move(ready)](Outcome<std::optional<VocabularyStore::Contents>> read) {
            if (read.ok()) {
                take(std::move(read.value()));
            } else {
                m_problem = read.failure();
            }
            refresh();
            ready();
        });
}

// One sheet at a time: a second request while one is open is ignored. An index has to lie within
// words(), since at() throws beyond the end.
void VocabularyPage::edit(std::optional<qsizetype> index)
{
    if (m_editor) {
        return;
    }
    WordDraft draft;
    draft.index = index;
    if (index) {
        draft.word = words().at(static_cast<std::size_t>(*index));
    }
    m_draft = draft;
    // The draft is copied into the save function, so the index handed to save() is the one the
    // sheet was opened with, whatever becomes of m_draft.
    m_editor = new SpellingEditor(
        draft,
        [this, draft](const std::optional<Spelling> &spelling, SpellingEditor::Done done) {
            save(draft, spelling, std::move(done));
        },
        this);
    // finished follows accept() and reject() alike, so one handler cleans up after a save and a
    // cancel.
    connect(m_editor, &QDialog::finished, this, &VocabularyPage::closeDraft);
    m_editor->open();
}

// Builds the complete new list, since the store writes the file whole. An index with a spelling
// replaces that word, an index with none erases it, and a spelling without an index is appended:
// with 3 words, index 1 and none leave the words 0 and 2.
void VocabularyPage::save(const WordDraft &draft, const std::optional<Spelling> &spelling,
                          std::function<void(std::optional<QString>)> done)
{
    std::vector<Spelling> copy = words();
    if (draft.index) {
        const auto at = static_cast<std::size_t>(*draft.index);
        if (spelling) {
            copy.at(at) = *spelling;
        } else {
            copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(at));
        }
    } else if (spelling) {
        copy.push_back(*spelling);
    }
    // The write ends with fsync, which can take longer than a frame: it runs off this
    // thread, and the page changes only once it succeeded.
    Background::run(
        m_session, [store = m_store, copy = std::move(copy), baseline = m_baseline] { return store.save(copy, baseline); },
        [this, draft, spelling, done = std::move(done)](Outcome<VocabularyStore::Snapshot> saved) {
            // A refusal leaves words, baseline and search untouched, so the sheet can try again
            // with the same draft.
            if (!saved.ok()) {
                done(saved.failure());
                return;
            }
            // The next save is compared with the file just written; with the old baseline the
            // store would refuse it as changed.
            m_baseline = std::move(saved.value());
            m_list->change(draft.index, spelling);
            // Clears the search, which might hide the new spelling, and refreshes the count on the
            // way.
            setQuery(QString());
            done(std::nullopt);
        });
}

void VocabularyPage::focusSearch()
{
    m_search->setFocus(Qt::ActiveWindowFocusReason);
}

void VocabularyPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once per page: later showings keep what was last read, and a reset() beforehand has already
    // claimed this read.
    if (!m_appeared) {
        m_appeared = true;
        reload();
    }
}

void VocabularyPage::closeDraft()
{
    m_draft.reset();
    if (m_editor) {
        // This runs inside the sheet's own finished signal, so the sheet is deleted later. The
        // pointer is cleared now, or edit() would go on ignoring requests until the deletion.
        m_editor->deleteLater();
        m_editor = nullptr;
    }
}

// The order decides: a problem hides even words that are loaded, no words at all shows the hint
// for a first word, and only then can an empty result mean that the search found nothing.
void VocabularyPage::refresh()
{
    const std::size_t count = words().size();
    // A count, also when it is nothing: the list is not a switch.
    m_count->setText(tr("%1 of 256 words").arg(count));
    // Disabled at 256 words and during a problem, when the loaded words are not known to match the
    // file.
    m_add->setEnabled(!m_problem && count < maximumWords);
    if (m_problem) {
        m_problemLabel->setText(*m_problem);
        m_content->setCurrentWidget(m_problemLabel);
        return;
    }
    if (words().empty()) {
        m_content->setCurrentWidget(m_empty);
        return;
    }
    m_content->setCurrentWidget(m_list->matches().empty() ? static_cast<QWidget *>(m_noMatches) : m_view);
}
