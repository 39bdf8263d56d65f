// Load (read, reading rule, validation), validation alone and save of a vocabulary at
// the limits — 256 words with 16 aliases each, just under 64 KB — next to the same
// reading and checks written in Python with json and unicodedata, and next to Python
// doing nothing but read the file and json.loads it, the least any reader does.
#include "largevocabulary.h"
#include "timing.h"
#include "vocabulary/vocabularystore.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Timing::perRun;

// The same reading rule and validation as the store, in Python.
const char *const script = R"PY(
import json, sys, time, unicodedata
path, runs = sys.argv[1], int(sys.argv[2])
BAD = {'Zs', 'Zl', 'Zp', 'Cc', 'Cf', 'Cs', 'Co', 'Cn'}
def colons(data):
    count, inside, escaped = 0, False, False
    for b in data:
        if not inside:
            if b == 0x22: inside = True
            elif b == 0x3A: count += 1
        elif escaped: escaped = False
        elif b == 0x5C: escaped = True
        elif b == 0x22: inside = False
    return count
def phrase(p):
    if not 1 <= len(p) <= 128 or p[0] == ' ' or p[-1] == ' ': raise ValueError('phrase')
    for c in p:
        if c != ' ' and unicodedata.category(c) in BAD: raise ValueError('phrase')
def load(path):
    with open(path, 'rb') as f: data = f.read(65537)
    n = colons(data)
    words = json.loads(data.decode('utf-8'))
    if not isinstance(words, list): raise ValueError('invalid')
    for w in words:
        if not isinstance(w, dict) or not isinstance(w.get('preferred'), str) or not isinstance(w.get('aliases'), list):
            raise ValueError('invalid')
        if not all(isinstance(a, str) for a in w['aliases']): raise ValueError('invalid')
    if n != 2 * len(words): raise ValueError('invalid')
    if len(words) > 256: raise ValueError('count')
    keys = set()
    for w in words:
        if len(w['aliases']) > 16: raise ValueError('count')
        for p in [w['preferred']] + w['aliases']:
            phrase(p)
            k = unicodedata.normalize('NFC', p).casefold()
            if k in keys: raise ValueError('repeated')
            keys.add(k)
    return words
def plain(path):
    with open(path, 'rb') as f: return json.loads(f.read(65537))
for reader in (load, plain):
    t = time.perf_counter()
    for _ in range(runs): reader(path)
    print((time.perf_counter() - t) / runs)
)PY";

} // namespace

// Saves one vocabulary into a scratch folder, then times the store and Python on that same file.
// The first save has to come before the timings, since both loads read what it wrote.
int main()
{
    // Declared before the store so that it outlives it; its destructor deletes the folder and the
    // saved file when main returns, so the Python run has to finish inside main.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const VocabularyStore store(folder.path() + QStringLiteral("/Tovask"), QStringLiteral("dictation-words.json"));
    const std::vector<Spelling> words = largeVocabulary(65000);
    VocabularyStore::Snapshot baseline = store.save(words, std::nullopt);
    // Built from the store's own directory and name, so Python opens exactly the file the store
    // wrote.
    const std::string file = (store.directory() + QLatin1Char('/') + store.name()).toStdString();
    // The Python readers take at most 65537 bytes, so a vocabulary that grew past that would reach
    // json.loads cut short.
    std::printf("vocabulary: %zu words, %lld bytes\n", words.size(), static_cast<long long>(baseline.bytes.size()));

    constexpr int runs = 200;
    const double load = perRun(runs, [&] { store.load(); });
    // Works on the words in memory, so no file reading or parsing counts here.
    const double validate = perRun(runs, [&] { VocabularyStore::validate(words); });
    // Every save is given the snapshot the previous one returned, starting with that of the
    // untimed first save. The words stay the same, so Python afterwards reads the same vocabulary.
    const double save = perRun(runs, [&] { baseline = store.save(words, baseline); });
    // Python does 50 runs against 200 here; the script divides by its own count, so the times
    // still compare per run.
    const std::vector<double> py = Timing::python(script, {file, "50"}, 2);

    std::printf("load + validate   %8.3f ms\n", load * 1e3);
    std::printf("validate only     %8.3f ms\n", validate * 1e3);
    std::printf("save (with fsync) %8.3f ms\n", save * 1e3);
    // The script prints the checked load first and the plain read second. Times are in seconds:
    // 0.006 for Python against 0.002 here prints 6.000 ms and 3.00x, and a ratio above 1 means the
    // store is faster.
    if (py.size() == 2) {
        std::printf("python load, same checks  %8.3f ms   python / ours %6.2fx\n", py[0] * 1e3, py[0] / load);
        // Divided by the full load, validation included, so the bare parse is set against more
        // work than it does itself.
        std::printf("python read + json.loads  %8.3f ms   python / ours %6.2fx\n", py[1] * 1e3, py[1] / load);
    } else {
        std::printf("python3 not available; no ratio\n");
    }
    return 0;
}
