/*
 * Shows the vocabulary page as a single top-level window and checks the store's rules against real
 * files. show() either raises a window that is already up or hands reset() a callback that places,
 * shows and focuses it, so reset() decides when the window appears. The page made on first use is
 * kept in m_window and reused. selfTest() never touches that page: it runs a store of its own
 * through load, save, refusal and damage, each step building on the file the previous one left.
 */
#include "vocabularywindow.h"

#include "vocabularypage.h"
#include "vocabularystore.h"
#include "worderror.h"
#include "ui/windowkeys.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QUuid>

#include <sys/stat.h>

VocabularyWindow::VocabularyWindow(QObject *parent) : QObject(parent) {}

VocabularyWindow::~VocabularyWindow()
{
    // The page is created without a parent, so it is deleted here. If it is already gone, the
    // QPointer is null and the delete does nothing.
    delete m_window;
}

void VocabularyWindow::show()
{
    // Qt counts a minimized window as visible, so it takes this path too and is restored without a
    // reset.
    if (m_window && m_window->isVisible()) {
        bringForward();
        return;
    }
    if (!m_window) {
        m_window = new VocabularyPage(VocabularyStore::production());
        WindowKeys::install(m_window);
        m_window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                 Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint);
        m_window->setWindowTitle(tr("Tovask · Vocabulary"));
    }
    // A closed window comes back as the same page, which keeps its laid-out text and drawing
    // surface, started over on the file as it is now; it appears once the file is read.
    m_window->reset([this] {
        // Tested when the callback runs, not when show() was called: a window already up by then
        // keeps its place.
        if (!m_window->isVisible()) {
            if (const QScreen *screen = QGuiApplication::primaryScreen()) {
                // Centres on the area free of panels: a 400x600 page in 1920x1080 at the origin
                // lands at (760, 240).
                QRect area(QPoint(), m_window->size());
                area.moveCenter(screen->availableGeometry().center());
                m_window->move(area.topLeft());
            }
            m_window->show();
        }
        bringForward();
        m_window->focusSearch();
    });
}

void VocabularyWindow::bringForward()
{
    // Clears only the minimized bit, so a maximized window stays maximized.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->activateWindow();
}

namespace {

void expect(bool condition)
{
    if (!condition) {
        throw WordError(WordError::Case::test);
    }
}

// Removes the folder however the test ends; a failure to remove it is ignored.
class TemporaryFolder final
{
public:
    explicit TemporaryFolder(QString path) : m_path(std::move(path)) {}
    ~TemporaryFolder() { QDir(m_path).removeRecursively(); }
    // A copy's destructor would remove the folder while the original still uses it.
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

} // namespace

void VocabularyWindow::selfTest()
{
    // Only a path is made here, so the first load() meets a missing folder and the first save()
    // has to create it.
    const TemporaryFolder folder(QDir::tempPath() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces));
    const VocabularyStore store(folder.path(), QStringLiteral("dictation-words.json"), 65536);
    const std::vector<Spelling> seed = {Spelling{QStringLiteral("Tovask"), {QStringLiteral("toe vask")}}};
    const std::string file = (folder.path() + QStringLiteral("/dictation-words.json")).toStdString();

    expect(!store.load().snapshot);
    const VocabularyStore::Snapshot first = store.save(seed, std::nullopt);
    {
        const VocabularyStore::Contents contents = store.load();
        expect(contents.snapshot == first && contents.words == seed);
    }
    struct stat status {};
    // The 07777 mask takes in the setuid, setgid and sticky bits, so the mode must be exactly
    // 0600.
    expect(::stat(file.c_str(), &status) == 0 && (status.st_mode & 07777) == 0600);

    std::vector<Spelling> repeated = seed;
    // Differs from the seed word only in case, which has to count as a repeat.
    repeated.push_back(Spelling{QStringLiteral("TOVASK"), {}});
    const std::vector<std::vector<Spelling>> refused = {
        repeated,
        {Spelling{QStringLiteral(" leading"), {}}},
        {Spelling{QStringLiteral("bad\nword"), {}}},
        {Spelling{QString(129, QLatin1Char('a')), {}}},
    };
    for (const auto &words : refused) {
        bool rejected = false;
        try {
            VocabularyStore::validate(words);
        } catch (const WordError &error) {
            // Either case passes, so the loop does not tell which of the two rules refused an
            // entry.
            rejected = error.which() == WordError::Case::repeated || error.which() == WordError::Case::phrase;
        }
        expect(rejected);
    }

    // Replaces the file, which makes `first` an outdated baseline for the next save.
    store.save({}, first);
    bool stale = false;
    try {
        store.save(seed, first);
    } catch (const WordError &error) {
        stale = error.which() == WordError::Case::changed;
    }
    expect(stale);
    // Still empty, so the refused save left the file alone.
    expect(store.load().words.empty());

    const auto refusal = [&store] {
        try {
            store.load();
        } catch (const WordError &error) {
            return std::optional(error.which());
        }
        return std::optional<WordError::Case>();
    };
    {
        // The block closes the file, flushing the write before load() reads it.
        QFile direct(QString::fromStdString(file));
        expect(direct.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               direct.write(R"([{"preferred":"one","preferred":"two","aliases":[]}])") > 0);
    }
    expect(refusal() == WordError::Case::invalid);

    // The link points at nothing, so following it would look like a missing file; the store has to
    // report storage instead.
    expect(::unlink(file.c_str()) == 0 && ::symlink("elsewhere", file.c_str()) == 0);
    expect(refusal() == WordError::Case::storage);
}
