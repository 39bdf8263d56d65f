/*
 * Builds the sheet for adding, changing or deleting one word and carries its answer to the page.
 * Save and a confirmed delete both go through apply(), which marks the sheet as saving, calls the
 * page's function and waits for its callback; finishApply() then closes the sheet or shows the
 * refusal. m_saving ties the pieces together: while it is set, updateSave() keeps the buttons
 * disabled and reject() does nothing. The text is checked here for an empty preferred spelling
 * alone; the other rules come back as a refusal.
 */
#include "spellingeditor.h"
#include "ui/palette.h"
#include "ui/roundbutton.h"

#include "bridge/voiceerror.h"
#include "ui/typeface.h"
#include "ui/textlabel.h"
#include "ui/windowkeys.h"
#include "wordstyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

constexpr int sheetWidth = 386;
constexpr int padding = 20;
constexpr int spacing = 12;
constexpr int aliasesHeight = 100;

QLabel *label(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    QLabel *label = new TextLabel(text, font, colour, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

SpellingEditor::SpellingEditor(const WordDraft &draft, Save save, QWidget *parent)
    : QDialog(parent), m_save(std::move(save)), m_isNew(!draft.index.has_value())
{
    setWindowTitle(m_isNew ? tr("Add word") : tr("Edit word"));
    setWindowModality(Qt::WindowModal);
    setPalette(Palette::light());
    setAutoFillBackground(true);
    setFont(Typeface::sized(WordStyle::body));
    setFixedWidth(sheetWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    // The layout sets the sheet to its size hint, so the sheet grows when the error line appears
    // and shrinks when it hides. The fixed field widths hold the width steady meanwhile.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    layout->addWidget(label(windowTitle(), Typeface::sized(19, QFont::Bold), Palette::ink(), this));
    layout->addWidget(label(tr("Preferred spelling"),
                            Typeface::sized(WordStyle::body, QFont::DemiBold), Palette::ink(), this));
    m_spelling = new QLineEdit(draft.word.preferred, this);
    m_spelling->setPlaceholderText(QStringLiteral("Tovask"));
    m_spelling->setAccessibleName(tr("Preferred spelling"));
    // 386 less 20 on each side leaves 346.
    m_spelling->setFixedWidth(sheetWidth - 2 * padding);
    layout->addWidget(m_spelling);
    layout->addWidget(label(tr("Capitalization is corrected automatically."),
                            Typeface::sized(WordStyle::caption), Palette::muted(), this));
    layout->addWidget(label(tr("Aliases · Optional"),
                            Typeface::sized(WordStyle::body, QFont::DemiBold), Palette::ink(), this));
    layout->addWidget(label(tr("Enter one alternate spelling per line, up to 16."),
                            Typeface::sized(WordStyle::caption), Palette::muted(), this));

    // The editor sits on a white rounded card; its own background stays hidden.
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("aliasesCard"));
    card->setStyleSheet(QStringLiteral("#aliasesCard { background: white; border-radius: 8px; }"));
    card->setFixedHeight(aliasesHeight);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(5, 5, 5, 5);
    m_aliases = new QPlainTextEdit(draft.word.aliases.join(QLatin1Char('\n')), card);
    m_aliases->setFrameShape(QFrame::NoFrame);
    // A style sheet of its own drops the inherited palette, so the text colour is restated.
    m_aliases->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }").arg(Palette::ink().name()));
    m_aliases->viewport()->setAutoFillBackground(false);
    m_aliases->setFont(Typeface::sized(WordStyle::body));
    m_aliases->setAccessibleName(tr("Aliases"));
    // Tab moves on to the next control instead of typing a tab, which validation would refuse as a
    // control character.
    m_aliases->setTabChangesFocus(true);
    cardLayout->addWidget(m_aliases);
    layout->addWidget(card);

    m_error = label(QString(), Typeface::sized(WordStyle::caption), Palette::red(), this);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setFixedWidth(sheetWidth - 2 * padding);
    m_error->hide();
    layout->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    // A new word has nothing to delete; m_deleteButton then stays null, and updateSave() tests for
    // that.
    if (!m_isNew) {
        m_deleteButton = new RoundButton(tr("Delete"), RoundButton::Kind::destructive, this);
        m_deleteButton->setObjectName(QStringLiteral("delete"));
        // In a dialog a push button is auto-default unless told otherwise and becomes the default
        // while focused; with that switched off, Save keeps the role.
        m_deleteButton->setAutoDefault(false);
        connect(m_deleteButton, &QPushButton::clicked, this, &SpellingEditor::confirmDelete);
        buttons->addWidget(m_deleteButton);
    }
    buttons->addStretch(1);
    m_cancelButton = new RoundButton(tr("Cancel"), RoundButton::Kind::plain, this);
    m_cancelButton->setObjectName(QStringLiteral("cancel"));
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &SpellingEditor::reject);
    buttons->addWidget(m_cancelButton);
    m_saveButton = new RoundButton(tr("Save"), RoundButton::Kind::prominent, this);
    m_saveButton->setObjectName(QStringLiteral("save"));
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        if (!m_saving) {
            apply(edited());
        }
    });
    buttons->addWidget(m_saveButton);
    layout->addLayout(buttons);

    connect(m_spelling, &QLineEdit::textChanged, this, &SpellingEditor::updateSave);
    updateSave();
    WindowKeys::install(this);
    m_spelling->setFocus();
}

QString SpellingEditor::spelling() const
{
    return m_spelling->text();
}

QString SpellingEditor::aliases() const
{
    // The document's own text, not toPlainText(), which turns no-break spaces into plain
    // ones: an alias is kept exactly as typed, so validation sees what the user sees.
    // Lines end at block boundaries, or at a Shift+Return line break.
    QString text = m_aliases->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// Splitting undoes the join that filled the field. An empty line between two aliases disappears,
// while a line holding a single space is not empty: it stays, and the store's check refuses it.
Spelling SpellingEditor::edited() const
{
    return Spelling{spelling(), aliases().split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

void SpellingEditor::apply(const std::optional<Spelling> &spelling)
{
    // Set before the call, because the answer may arrive inside it: set afterwards, it would undo
    // what finishApply() had just cleared and leave the buttons disabled.
    m_saving = true;
    updateSave();
    const QPointer<SpellingEditor> self(this);
    try {
        // The page may delete the sheet before the answer arrives, as its reset() does, so the
        // callback holds a guarded pointer and drops a late answer.
        m_save(spelling, [self](std::optional<QString> refusal) {
            if (self) {
                self->finishApply(refusal);
            }
        });
    } catch (const std::exception &error) {
        finishApply(describe(error));
    }
}

void SpellingEditor::finishApply(const std::optional<QString> &refusal)
{
    // Cleared on both outcomes, so after a refusal the word can be corrected and saved again.
    // accept() emits finished, on which the page drops the sheet.
    m_saving = false;
    updateSave();
    if (refusal) {
        setErrorText(*refusal);
        return;
    }
    accept();
}

// Escape and the window's close button reach QDialog through reject() too, so this one check
// covers them along with Cancel.
void SpellingEditor::reject()
{
    // A save under way finishes first: its answer decides whether the sheet closes.
    if (!m_saving) {
        QDialog::reject();
    }
}

void SpellingEditor::updateSave()
{
    m_saveButton->setEnabled(!m_saving && !m_spelling->text().isEmpty());
    m_cancelButton->setEnabled(!m_saving);
    if (m_deleteButton) {
        m_deleteButton->setEnabled(!m_saving);
    }
}

// Text and visibility change together: with none the label is hidden and takes no room in the
// layout.
void SpellingEditor::setErrorText(std::optional<QString> text)
{
    m_errorText = std::move(text);
    m_error->setText(m_errorText.value_or(QString()));
    m_error->setVisible(m_errorText.has_value());
}

// Asks before deleting. open() returns at once, so the outcome is handled in the finished handler,
// and m_deleting stays set from here until then.
void SpellingEditor::confirmDelete()
{
    m_deleting = true;
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Delete word"),
                                tr("Delete this word and its aliases?"), QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setPalette(Palette::light());
    box->setFont(font());
    box->setWindowModality(Qt::WindowModal);
    // The sheet's own buttons: the destructive one in red.
    auto *remove = new RoundButton(tr("Delete"), RoundButton::Kind::destructive, box);
    remove->setObjectName(QStringLiteral("confirmDelete"));
    box->addButton(remove, QMessageBox::DestructiveRole);
    auto *keep = new RoundButton(tr("Cancel"), RoundButton::Kind::plain, box);
    keep->setObjectName(QStringLiteral("keep"));
    box->addButton(keep, QMessageBox::RejectRole);
    // Return and Escape both land on Cancel, so deleting takes a deliberate choice of the other
    // button.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        // The buttons are custom ones, so the dialog's result code does not name a standard
        // button; the clicked button is compared instead.
        const bool confirmed = box->clickedButton() == remove;
        m_deleting = false;
        if (confirmed) {
            apply(std::nullopt);
        }
    });
    m_confirmation = box;
    box->open();
}
