// Every view and everything it opens, drawn under a light and a dark desktop scheme
// (Fusion palettes, as a desktop theme gives them) at one and two pixels per point: the
// drawings must be the same, but for anti-aliasing noise.
#include "controller/voice.h"
#include "entry/rendermode.h"
#include "eventloop.h"
#include "fakehome.h"
#include "meetings/meetingform.h"
#include "meetings/meetingpicker.h"
#include "meetings/pickerwindow.h"
#include "setup/helpwindow.h"
#include "setup/voicesetup.h"
#include "shell/menu.h"
#include "shell/panel.h"
#include "ui/look.h"
#include "ui/palette.h"
#include "ui/roundbutton.h"
#include "vocabulary/spellingeditor.h"
#include "vocabulary/vocabularypage.h"
#include "vocabulary/vocabularystore.h"
#include "vocabulary/vocabularywindow.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QPalette lightDesktop()
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

// A dark scheme as qt6ct or a dark KDE colour scheme gives it.
QPalette darkDesktop()
{
    QPalette dark(QColor(53, 53, 53));
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, QColor(239, 240, 241));
    dark.setColor(QPalette::Base, QColor(35, 38, 41));
    dark.setColor(QPalette::AlternateBase, QColor(49, 54, 59));
    dark.setColor(QPalette::Text, QColor(239, 240, 241));
    dark.setColor(QPalette::Button, QColor(49, 54, 59));
    dark.setColor(QPalette::ButtonText, QColor(239, 240, 241));
    dark.setColor(QPalette::BrightText, Qt::white);
    dark.setColor(QPalette::Light, QColor(70, 74, 78));
    dark.setColor(QPalette::Midlight, QColor(60, 64, 68));
    dark.setColor(QPalette::Mid, QColor(40, 43, 46));
    dark.setColor(QPalette::Dark, QColor(20, 22, 24));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::Highlight, QColor(61, 174, 233));
    dark.setColor(QPalette::HighlightedText, QColor(252, 252, 252));
    dark.setColor(QPalette::ToolTipBase, QColor(49, 54, 59));
    dark.setColor(QPalette::ToolTipText, QColor(239, 240, 241));
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    dark.setColor(QPalette::Link, QColor(41, 128, 185));
    return dark;
}

// Pixels whose colour differs by more than anti-aliasing gives in any channel.
int differing(const QImage &a, const QImage &b)
{
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto *l = reinterpret_cast<const QRgb *>(left.constScanLine(y));
        const auto *r = reinterpret_cast<const QRgb *>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            const int most = std::max({std::abs(qRed(l[x]) - qRed(r[x])), std::abs(qGreen(l[x]) - qGreen(r[x])),
                                       std::abs(qBlue(l[x]) - qBlue(r[x])), std::abs(qAlpha(l[x]) - qAlpha(r[x]))});
            count += most > 24 ? 1 : 0;
        }
    }
    return count;
}

// A temporary home with a vocabulary of two words, the fake service answering every
// command with success, and a controller in the idle listening state.
struct Scene
{
    Scene()
    {
        home.installService();
        home.scenario({{"rules", nlohmann::json::array()}, {"stdout", R"({"ok":true,"data":{}})"}});
        VocabularyStore::production().save({Spelling{QStringLiteral("Tovask"), {QStringLiteral("toe vask")}},
                                            Spelling{QStringLiteral("Anna"), {}}},
                                           std::nullopt);
        voice = std::make_unique<Voice>();
        voice->setStatus(QStringLiteral("Hold Right Option to dictate"));
        voice->setListening(true);
        voice->setEnabled(true);
    }
    ~Scene()
    {
        if (PickerWindow *picker = MeetingPicker::window()) {
            picker->close();
        }
        delete HelpWindow::current();
        kept.clear();
        voice.reset();
    }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    template <typename T>
    T *keep(T *object)
    {
        kept.emplace_back(object);
        return object;
    }

    FakeHome home;
    std::unique_ptr<Voice> voice;
    std::vector<std::unique_ptr<QObject>> kept;
};

class LookTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        // The desktop's own style, which the application's look replaces.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
        Look::apply(*qApp);
    }
    static void TearDownTestSuite() { QApplication::setPalette(lightDesktop()); }
};

// One view in one state: builds it (on the test's controller) and returns the widget to draw.
struct View
{
    const char *name;
    std::function<QWidget *(Scene &)> open;
};

void PrintTo(const View &view, std::ostream *out)
{
    *out << view.name;
}

Panel *panel(Scene &test, bool settings)
{
    return test.keep(new Panel(*test.voice, 600, settings));
}

const View views[] = {
    {"panel", [](Scene &t) -> QWidget * { return panel(t, false); }},
    {"panel live with a message and a title",
     [](Scene &t) -> QWidget * {
         t.voice->setNextTitle(QStringLiteral("Weekly planning"));
         t.voice->setMessage(QStringLiteral("The service could not start the session. Check the microphone."));
         return panel(t, false);
     }},
    {"settings view", [](Scene &t) -> QWidget * { return panel(t, true); }},
    {"microphone menu",
     [](Scene &t) -> QWidget * { return panel(t, true)->findChild<QMenu *>(QStringLiteral("micMenu")); }},
    {"tray context menu", [](Scene &t) -> QWidget * { return t.keep(new Menu(true))->itemMenu(); }},
    {"setup window",
     [](Scene &t) -> QWidget * {
         t.voice->setup().show(*t.voice);
         return t.voice->setup().window();
     }},
    {"help window", [](Scene &) -> QWidget * { return HelpWindow::open(QStringLiteral("microphone")); }},
    {"vocabulary window",
     [](Scene &t) -> QWidget * {
         t.voice->vocabulary().show();
         // It appears once its page has read the file.
         VocabularyPage *page = t.voice->vocabulary().window();
         return waitUntil([page] { return page->isVisible(); }) ? page : nullptr;
     }},
    {"word sheet",
     [](Scene &t) -> QWidget * {
         WordDraft draft;
         draft.index = 0;
         draft.word = Spelling{QStringLiteral("Tovask"), {QStringLiteral("toe vask")}};
         return t.keep(new SpellingEditor(draft, [](const std::optional<Spelling> &, const SpellingEditor::Done &) {}));
     }},
    {"delete confirmation",
     [](Scene &t) -> QWidget * {
         WordDraft draft;
         draft.index = 0;
         draft.word = Spelling{QStringLiteral("Tovask"), {}};
         auto *sheet = t.keep(new SpellingEditor(draft, [](const std::optional<Spelling> &, const SpellingEditor::Done &) {}));
         for (QPushButton *button : sheet->findChildren<QPushButton *>()) {
             if (button->text() == QStringLiteral("Delete")) {
                 button->click();
             }
         }
         return sheet->confirmation();
     }},
    {"title picker",
     [](Scene &) -> QWidget * {
         MeetingPicker::show(QStringLiteral("Design review"), [](const std::optional<QString> &) {});
         return MeetingPicker::window();
     }},
};

// The application palette stays the desktop's for the idle tray icon; windows open
// before and after the desktop turns dark stay light.
TEST_F(LookTest, WindowsStayLightWhileTheTrayIconFollowsTheDesktop)
{
    QApplication::setPalette(lightDesktop());
    QWidget before;
    QMenu menu;
    const QPalette dark = darkDesktop();
    QApplication::setPalette(dark);
    QWidget after;
    for (QWidget *window : {static_cast<QWidget *>(&before), static_cast<QWidget *>(&menu), &after}) {
        // A widget takes its palette as it is polished, before it is first shown.
        window->ensurePolished();
        EXPECT_EQ(window->palette().color(QPalette::Window), Palette::paper());
        EXPECT_EQ(window->palette().color(QPalette::WindowText), Palette::ink());
        EXPECT_EQ(window->style()->name(), QStringLiteral("fusion"));
    }
    EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), dark.color(QPalette::WindowText));
    Scene scene;
    const QImage icon = Menu::iconFor(*scene.voice, QApplication::palette()).pixmap(32).toImage();
    EXPECT_EQ(icon.pixelColor(16, 10).rgb(), dark.color(QPalette::WindowText).rgb());
}

class EveryView : public LookTest, public ::testing::WithParamInterface<std::tuple<View, qreal>>
{};

TEST_P(EveryView, LooksTheSameUnderALightAndADarkDesktop)
{
    const auto &[view, scale] = GetParam();
    QImage drawn[2];
    const QPalette desktops[] = {lightDesktop(), darkDesktop()};
    for (int i = 0; i < 2; ++i) {
        QApplication::setPalette(desktops[i]);
        Scene scene;
        QWidget *widget = view.open(scene);
        ASSERT_NE(widget, nullptr);
        drawn[i] = RenderMode::render(*widget, scale);
        ASSERT_FALSE(drawn[i].isNull());
    }
    ASSERT_EQ(drawn[0].size(), drawn[1].size());
    EXPECT_LE(differing(drawn[0], drawn[1]), 0) << view.name;
}

INSTANTIATE_TEST_SUITE_P(Views, EveryView, ::testing::Combine(::testing::ValuesIn(views), ::testing::Values(1.0, 2.0)),
                         [](const auto &info) {
                             std::string name = std::get<0>(info.param).name;
                             for (char &c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name + (std::get<1>(info.param) == 1 ? "_1x" : "_2x");
                         });

// The darkest pixel in `area` of `image` (the sum of its channels over a paper background).
int darkest(const QImage &image, const QRect &area)
{
    int least = 3 * 255;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            least = std::min(least, colour.red() + colour.green() + colour.blue());
        }
    }
    return least;
}

class RoundCorners : public LookTest, public ::testing::WithParamInterface<qreal>
{};

// Where a border's pieces overlap at a corner it shows darker dots (seams): the corners of
// an outlined button are no darker than its straight edges, at any scale.
TEST_P(RoundCorners, AreNoDarkerThanTheEdges)
{
    const qreal scale = GetParam();
    QWidget backdrop;
    backdrop.setFixedSize(120, 40);
    auto *button = new RoundButton(QStringLiteral("Cancel"), RoundButton::Kind::plain, &backdrop);
    button->setGeometry(10, 5, 100, 30);
    const QImage image = RenderMode::render(backdrop, scale);
    const auto at = [scale](qreal x, qreal y, qreal w, qreal h) {
        return QRectF(x * scale, y * scale, w * scale, h * scale).toAlignedRect();
    };
    // The top edge away from the corners, and the top-left and bottom-right corners.
    const int edge = darkest(image, at(40, 4, 40, 3));
    EXPECT_LT(edge, 3 * 240) << "no outline drawn";
    for (const QRect &corner : {at(9, 4, 7, 7), at(104, 29, 7, 7)}) {
        EXPECT_GE(darkest(image, corner), edge - 12) << corner.x() << "," << corner.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, RoundCorners, ::testing::Values(1.0, 1.5, 2.0, 3.0));

} // namespace
