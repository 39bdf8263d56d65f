// The wording catalogue, loaded as the program loads it: every view in every state shows
// only this desktop's words, the texts it does not replace stay as written, and
// docs/wording.md lists exactly the pairs the catalogue holds.
#include "controller/voice.h"
#include "entry/wording.h"
#include "eventloop.h"
#include "fakehome.h"
#include "fakepermissions.h"
#include "meetings/meetingform.h"
#include "platform/calendarsource.h"
#include "setup/accesspanel.h"
#include "setup/voicesetup.h"
#include "shell/menu.h"
#include "shell/panel.h"
#include "shell/settingsview.h"
#include "vocabulary/spellingeditor.h"
#include "vocabulary/vocabularypage.h"
#include "vocabulary/vocabularystore.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

// Sits in front of the catalogue and notes the text of every translation asked for,
// including those that are only painted.
class RecordingTranslator final : public QTranslator
{
public:
    // Relies on m_catalogue being declared before loaded: members are initialised in that order,
    // and load() needs a finished translator.
    RecordingTranslator() : loaded(m_catalogue.load(u":/i18n/tovask_en.qm"_s)) {}

    QString translate(const char *context, const char *source, const char *disambiguation, int n) const override
    {
        const QString text = m_catalogue.translate(context, source, disambiguation, n);
        // An empty result means the catalogue has no entry. Qt then falls back to the text in the
        // code, so that is what the user would see and what is noted. The result is still returned
        // as it came, which lets Qt go on to the next translator.
        shown.insert(text.isEmpty() ? QString::fromUtf8(source) : text);
        return text;
    }
    // The base class would report empty, because the data sits in m_catalogue and not in this
    // object, and installTranslator() treats an empty translator as a failure.
    bool isEmpty() const override { return false; }

private:
    QTranslator m_catalogue;

public:
    const bool loaded;
    // Mutable because translate() is const. It is never cleared, so it gathers texts over the
    // whole suite.
    mutable std::set<QString> shown;
};

// The words that name another desktop's things. "Optional" and "macAudio" are fine. Input
// Monitoring is a switch in the Mac's settings; here it is the input group.
const QRegularExpression foreign(
    uR"(\b(Mac|macOS|Finder|Option)\b|⌥|System Settings|menu bar|Input Monitoring|access in Settings)"_s);

// Gathers the texts held by `root` and all widgets below it, hidden ones included. Text that is
// only drawn in a paint event is not found here; the recorder catches that. Empty strings go in as
// well and match nothing.
void collect(const QWidget &root, std::set<QString> &texts)
{
    // findChildren() leaves out the widget it is called on, so the root is put in first.
    QList<const QWidget *> widgets{&root};
    for (const QWidget *child : root.findChildren<QWidget *>()) {
        widgets.append(child);
    }
    for (const QWidget *w : widgets) {
        texts.insert(w->windowTitle());
        texts.insert(w->toolTip());
        texts.insert(w->accessibleName());
        texts.insert(w->accessibleDescription());
        // The casts accept subclasses, so check boxes and push buttons both arrive through
        // QAbstractButton. Of the editable fields only the placeholder is taken, as their content
        // belongs to the user.
        if (const auto *label = qobject_cast<const QLabel *>(w)) {
            texts.insert(label->text());
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
            texts.insert(button->text());
        } else if (const auto *field = qobject_cast<const QLineEdit *>(w)) {
            texts.insert(field->placeholderText());
        } else if (const auto *editor = qobject_cast<const QPlainTextEdit *>(w)) {
            texts.insert(editor->placeholderText());
        }
        for (const QAction *action : w->actions()) {
            texts.insert(action->text());
            texts.insert(action->toolTip());
        }
    }
    // An action can be owned by an object without being attached to a widget, or attached here and
    // owned elsewhere. Both walks are needed, and the set drops the doubles.
    for (const QAction *action : root.findChildren<QAction *>()) {
        texts.insert(action->text());
        texts.insert(action->toolTip());
    }
}

// Answers with no list at all, which the interface keeps apart from an empty list.
class NoCalendar final : public CalendarSource
{
public:
    std::optional<std::vector<CalendarEvent>> events(const QDateTime &, const QDateTime &,
                                                     std::stop_token) const override
    {
        return std::nullopt;
    }
};

class EmptyCalendar final : public CalendarSource
{
public:
    std::optional<std::vector<CalendarEvent>> events(const QDateTime &, const QDateTime &,
                                                     std::stop_token) const override
    {
        return std::vector<CalendarEvent>{};
    }
};

// Leaves events() by an exception, so the form has to end its loading state on that path too.
class BrokenCalendar final : public CalendarSource
{
public:
    std::optional<std::vector<CalendarEvent>> events(const QDateTime &, const QDateTime &,
                                                     std::stop_token) const override
    {
        throw std::runtime_error("unreadable");
    }
};

// Builds the service's hotkey reply. For example, status(true, false, true) gives right_alt with
// "toggle", which Voice words as "Tap Right Alt to dictate".
json status(bool listening, bool custom, bool toggle)
{
    return {{"listening", listening},
            {"enabled", true},
            {"configuration",
             {{"shortcut", custom ? "left_ctrl" : "right_alt"},
              {"activation", toggle ? "toggle" : "hold"},
              {"bindings", json::array()},
              {"model_id", "whisper.large-v3-turbo.q8_0"},
              {"language", "auto"},
              {"output", "insert"},
              {"max_hold_seconds", 120}}}};
}

// Installs the catalogue and the recorder once for the suite, while every test gets its own Voice,
// fake home and set of texts. A test passes its widgets through look() and then asks offenders()
// for the result.
class WordingTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(Wording::install(*qApp));
        recorder = new RecordingTranslator;
        ASSERT_TRUE(recorder->loaded);
        // Installed after the catalogue because Qt asks the newest translator first; in the other
        // order, texts the catalogue knows would never reach the recorder.
        QCoreApplication::installTranslator(recorder);
    }
    static void TearDownTestSuite()
    {
        QCoreApplication::removeTranslator(recorder);
        delete recorder;
        recorder = nullptr;
    }

protected:
    void SetUp() override
    {
        home.installService();
        home.scenario(json::array({{{"stdout", R"({"ok":true,"data":{}})"}}}));
        // Created last, so the service and its reply are in place before Voice can ask for
        // anything.
        voice = std::make_unique<Voice>();
    }
    // Lets a request still under way end while the fake home it uses exists.
    void TearDown() override { waitUntil([this] { return !voice->working(); }); }

    // Paints `widget` (painted texts are asked for then) and notes what it shows.
    void look(QWidget &widget)
    {
        widget.adjustSize();
        // Runs the paint events without showing a window; the pixmap itself is not needed.
        widget.grab();
        collect(widget, texts);
    }

    // Everything seen so far that names another desktop's things.
    std::vector<std::string> offenders() const
    {
        std::vector<std::string> found;
        std::set<QString> all = texts;
        // Adds what the recorder has noted since the suite began, so a text first asked for by an
        // earlier test is reported here as well.
        all.insert(recorder->shown.begin(), recorder->shown.end());
        for (const QString &text : all) {
            if (foreign.match(text).hasMatch()) {
                found.push_back(text.toStdString());
            }
        }
        return found;
    }

    static RecordingTranslator *recorder;
    FakeHome home;
    std::unique_ptr<Voice> voice;
    std::set<QString> texts;
};

RecordingTranslator *WordingTest::recorder = nullptr;

TEST_F(WordingTest, EveryViewInEveryStateSpeaksOfThisDesktop)
{
    FakePermissions permissions;
    struct State
    {
        const char *name;
        std::function<void(Voice &)> arrange;
    };
    // Applied in turn to the same Voice, so the order matters: "paused both" pauses the session
    // that "live system audio" started, and "recent" then ends it.
    const std::vector<State> states = {
        {"connecting", [](Voice &) {}},
        {"hold", [](Voice &v) { v.updateHotkey(status(true, false, false)); }},
        {"tap", [](Voice &v) { v.updateHotkey(status(true, false, true)); }},
        {"custom", [](Voice &v) { v.updateHotkey(status(true, true, false)); }},
        {"off", [](Voice &v) { v.updateHotkey(status(false, false, false)); }},
        {"needs access",
         [](Voice &v) {
             v.updateHotkey({{"effective_state", "disabled"}, {"error", {{"code", "HOTKEY_PERMISSION_DENIED"}}}});
         }},
        {"either key",
         [](Voice &v) {
             json either = status(true, false, false);
             either["configuration"]["bindings"] = json::array({{{"shortcut", "left_alt"}, {"activation", "hold"}}});
             v.updateHotkey(either);
         }},
        {"restoring", [](Voice &v) { v.setRestoringOption(true); }},
        {"live system audio",
         [](Voice &v) {
             v.setSource(Source::system);
             v.setActive(u"session"_s);
         }},
        {"paused both",
         [](Voice &v) {
             v.setSource(Source::both);
             v.setPaused(true);
         }},
        {"recent",
         [](Voice &v) {
             v.setActive(std::nullopt);
             v.finish(u"session"_s);
         }},
    };
    VoiceSetup setup(permissions);
    for (const State &state : states) {
        SCOPED_TRACE(state.name);
        state.arrange(*voice);
        // Painted with the source the state chose. The loop below overrides it and leaves the last
        // source set, so a state that depends on a source sets its own.
        for (const bool settings : {false, true}) {
            Panel panel(*voice, 600, settings, permissions);
            look(panel);
        }
        for (const Source source : allSources) {
            voice->setSource(source);
            Panel panel(*voice, 600, false, permissions);
            look(panel);
        }
        AccessPanel access(*voice, setup);
        access.present();
        look(access);
        // The tray's tooltip belongs to no widget here, so collect() would not find it.
        texts.insert(Menu::tooltipFor(*voice));
    }
    permissions.grantAll();
    // A second setup made after the grant, so that the access panel is also seen with everything
    // allowed.
    VoiceSetup granted(permissions);
    AccessPanel access(*voice, granted);
    access.present();
    look(access);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file does not exist yet, which gives the page its empty state.
    VocabularyPage empty(VocabularyStore(folder.path(), u"words.json"_s));
    look(empty);
    QFile words(folder.filePath(u"words.json"_s));
    ASSERT_TRUE(words.open(QIODevice::WriteOnly));
    // One word with an alias and one without, so that both kinds of entry are drawn.
    words.write(R"([{"preferred":"Tovask","aliases":["toe vask"]},{"preferred":"Qt","aliases":[]}])");
    // Writes out the buffered bytes; the next page opens the file by its path and would otherwise
    // miss them.
    words.close();
    VocabularyPage listed(VocabularyStore(folder.path(), u"words.json"_s));
    look(listed);
    SpellingEditor added(WordDraft{}, [](const std::optional<Spelling> &, const SpellingEditor::Done &) {});
    look(added);

    const std::vector<std::shared_ptr<const CalendarSource>> calendars = {
        std::make_shared<NoCalendar>(), std::make_shared<EmptyCalendar>(), std::make_shared<BrokenCalendar>()};
    for (const auto &calendar : calendars) {
        MeetingForm form(QString(), calendar, [](std::optional<QString>) {}, [] {});
        // Seen once before the meetings are asked for and again after the answer, whichever of the
        // three answers it is.
        look(form);
        form.showMeetings();
        ASSERT_TRUE(waitUntil([&form] { return !form.loading(); }));
        look(form);
    }

    // Comparing with an empty list makes a failure print the offending texts.
    EXPECT_EQ(offenders(), std::vector<std::string>{});
}

TEST_F(WordingTest, ReplacesOnlyThePlatformsWords)
{
    EXPECT_EQ(name(Source::system), u"System audio"_s);
    EXPECT_EQ(name(Source::microphone), u"Mic"_s);
    voice->updateHotkey(status(true, false, false));
    EXPECT_EQ(voice->status(), u"Hold Right Alt to dictate"_s);
    voice->updateHotkey(status(true, false, true));
    EXPECT_EQ(voice->status(), u"Tap Right Alt to dictate"_s);
    voice->updateHotkey({{"effective_state", "disabled"}, {"error", {{"code", "HOTKEY_PERMISSION_DENIED"}}}});
    EXPECT_EQ(voice->status(), u"Join the input group to dictate"_s);
    EXPECT_EQ(QCoreApplication::translate("StatusRow", "⌥"), u"Alt"_s);
    EXPECT_EQ(QCoreApplication::translate("AccessPanel", "Show in Finder"), u"System audio help"_s);
    // Has no replacement, so the text in the code must come back unchanged.
    EXPECT_EQ(QCoreApplication::translate("Panel", "Start transcribing"), u"Start transcribing"_s);
    EXPECT_EQ(QCoreApplication::translate("Panel", "Minimize to menu bar (Ctrl+M)"), u"Minimize to tray (Ctrl+M)"_s);
}

// "context | text in the code" → text on this desktop, from the catalogue's source.
std::map<std::string, std::string> catalogue()
{
    QFile file(QStringLiteral(TOVASK_SOURCE_DIR "/translations/tovask_en.ts"));
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a map.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::map<std::string, std::string> pairs;
    QString context;
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        // In this format a context's name comes before its messages, and each source before its
        // translation. Both variables are therefore current when a translation is reached, and one
        // context serves all messages up to the next name.
        if (xml.name() == "name"_L1) {
            context = xml.readElementText();
        } else if (xml.name() == "source"_L1) {
            source = xml.readElementText();
        } else if (xml.name() == "translation"_L1) {
            pairs[(context + u" | "_s + source).toStdString()] = xml.readElementText().toStdString();
        }
    }
    // The loop also ends at a syntax error, which would leave a shortened map that looks complete.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return pairs;
}

// The same from the table in docs/wording.md.
std::map<std::string, std::string> documented()
{
    QFile file(QStringLiteral(TOVASK_SOURCE_DIR "/docs/wording.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    std::map<std::string, std::string> pairs;
    // The first cell must be a single word, so the ruler under the heading does not match. "|
    // Panel | Start | Begin |" gives the key "Panel | Start" and the value "Begin".
    const QRegularExpression row(uR"(^\| (\w+) \| (.+) \| (.+) \|$)"_s);
    while (!file.atEnd()) {
        // Drops the newline, so the last row of the table needs one as well: without it the
        // closing bar would be cut and the row not matched.
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        const QRegularExpressionMatch match = row.match(line);
        if (match.hasMatch() && match.captured(1) != "Where"_L1) {
            pairs[(match.captured(1) + u" | "_s + match.captured(2)).toStdString()] = match.captured(3).toStdString();
        }
    }
    return pairs;
}

TEST_F(WordingTest, TheWordingListIsTheCatalogue)
{
    const auto pairs = catalogue();
    EXPECT_FALSE(pairs.empty());
    // Equality works both ways: a pair missing from the document fails, and so does one the
    // catalogue no longer has.
    EXPECT_EQ(documented(), pairs);
    for (const auto &[key, translation] : pairs) {
        // Splits at the first separator, which is three characters long. In "Panel | Start" it is
        // found at 5, the context is the first 5 characters and the text begins at 8. The lookup
        // then shows that the loaded catalogue agrees with its source file.
        const auto bar = key.find(" | ");
        EXPECT_EQ(QCoreApplication::translate(key.substr(0, bar).c_str(), key.substr(bar + 3).c_str()).toStdString(),
                  translation);
    }
}

} // namespace
