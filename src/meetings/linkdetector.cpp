#include "linkdetector.h"

#include <QRegularExpression>

#include <libpsl.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>

namespace LinkDetector {

namespace {

// The public suffix list Debian keeps current, else the copy built into libpsl.
const psl_ctx_t *suffixes()
{
    static const psl_ctx_t *const list = [] {
        const psl_ctx_t *latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

// A delegated top-level domain, not merely a name the list's implicit "*" rule allows.
bool topLevel(const QString &name)
{
    const QByteArray lower = name.toLower().toUtf8();
    return psl_is_public_suffix2(suffixes(), lower.constData(), PSL_TYPE_ICANN | PSL_TYPE_NO_STAR_RULE) != 0;
}

char32_t codePointAt(const QString &text, qsizetype at, int &units)
{
    const QChar unit = text.at(at);
    if (unit.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(unit, text.at(at + 1));
    }
    units = 1;
    return unit.unicode();
}

// Scripts written without spaces between words count as one: Japanese mixes kanji and
// kana in one word. None for characters every script uses (digits, punctuation).
int scriptOf(char32_t c)
{
    UErrorCode error = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &error);
    if (U_FAILURE(error)) {
        return -1;
    }
    switch (script) {
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
    case USCRIPT_INVALID_CODE: return -1;
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_KATAKANA_OR_HIRAGANA:
    case USCRIPT_BOPOMOFO: return USCRIPT_HAN;
    default: return script;
    }
}

// Full-width and ideographic punctuation: "）", "。", "、", "！".
bool widePunctuation(char32_t c)
{
    return u_ispunct(static_cast<UChar32>(c)) &&
           ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFFEF));
}

// Where a link that goes on at `at` ends. A change of script ends it too, except at the
// start of a part of its path or query; the host ends at the first "/", "?" or "#".
// ASCII brackets opened inside the link
// belong to it ("…/Foo_(bar)"); any other bracket or quotation mark ends it.
qsizetype linkEnd(const QString &text, qsizetype at, bool inHost, int script)
{
    const QChar before = at > 0 ? text.at(at - 1) : QChar();
    int depth = 0;
    while (at < text.size()) {
        int units = 1;
        const char32_t c = codePointAt(text, at, units);
        const auto type = u_charType(static_cast<UChar32>(c));
        if (u_isUWhiteSpace(static_cast<UChar32>(c)) || type == U_CONTROL_CHAR || widePunctuation(c) || c == u'"' ||
            c == u'<' || c == u'>' || (c == u'\'' && before == u'\'')) {
            break;
        }
        if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            if (depth == 0) {
                break;
            }
            --depth;
        } else if (type == U_START_PUNCTUATION || type == U_END_PUNCTUATION || type == U_INITIAL_PUNCTUATION ||
                   type == U_FINAL_PUNCTUATION) {
            break;
        }
        if (const int own = scriptOf(c); own >= 0) {
            // A path or query part may begin in a script of its own ("/wiki/東京").
            const bool segment = !inHost && at > 0 && QStringLiteral("/?=&#").contains(text.at(at - 1));
            if (script >= 0 && own != script && !segment) {
                break;
            }
            script = own;
        } else if (c == u'/' || c == u'?' || c == u'#') {
            inHost = false;
        }
        at += units;
    }
    return at;
}

bool encloses(QChar open, QChar close)
{
    static constexpr std::array<std::pair<char16_t, char16_t>, 26> pairs = {{
        {u'(', u')'},   {u'[', u']'},   {u'{', u'}'},   {u'<', u'>'},   {u'"', u'"'},   {u'\'', u'\''},
        {u'‹', u'›'},   {u'›', u'‹'},   {u'«', u'»'},   {u'»', u'«'},   {u'“', u'”'},   {u'„', u'“'},
        {u'„', u'”'},   {u'‘', u'’'},   {u'‚', u'‘'},   {u'「', u'」'}, {u'『', u'』'}, {u'（', u'）'},
        {u'［', u'］'}, {u'｛', u'｝'}, {u'【', u'】'}, {u'〈', u'〉'}, {u'《', u'》'}, {u'〔', u'〕'},
        {u'＜', u'＞'}, {u'〖', u'〗'},
    }};
    return std::any_of(pairs.begin(), pairs.end(),
                       [&](const auto &pair) { return pair.first == open.unicode() && pair.second == close.unicode(); });
}

// The link with the brackets or quotes around it that hold nothing but it and white space.
Span enclosed(const QString &text, Span span)
{
    for (;;) {
        qsizetype left = span.first;
        qsizetype right = span.first + span.second;
        while (left > 0 && text.at(left - 1).isSpace()) {
            --left;
        }
        while (right < text.size() && text.at(right).isSpace()) {
            ++right;
        }
        if (left == 0 || right == text.size() || !encloses(text.at(left - 1), text.at(right))) {
            return span;
        }
        span = {left - 1, right + 1 - (left - 1)};
    }
}

void add(std::vector<Span> &links, const QString &text, Span span)
{
    span = enclosed(text, span);
    if (!links.empty() && links.back().first + links.back().second > span.first) {
        // Brackets reached into the link before: one span holds both.
        const qsizetype end = std::max(links.back().first + links.back().second, span.first + span.second);
        links.back().first = std::min(links.back().first, span.first);
        links.back().second = end - links.back().first;
        return;
    }
    links.push_back(span);
}

// An optional e-mail local part, then the host: dotted labels and the top-level
// domain (group "top": letters of any script, or its ASCII "xn--" form). Letters, marks
// and digits of every script count as word characters, so that the look-arounds keep a
// match from starting or ending inside a longer word; the text is searched one run of
// a script at a time, so that a word of another script may touch the link.
const QRegularExpression &candidate()
{
    static const QRegularExpression expression(
        QStringLiteral(R"((?<![\p{L}\p{M}\p{N}._%+@\-])(?<mail>[\p{L}\p{M}\p{N}._%+\-]+@)?)"
                       R"((?<labels>(?:[\p{L}\p{M}\p{N}](?:[\p{L}\p{M}\p{N}\-]{0,61}[\p{L}\p{M}\p{N}])?\.)+))"
                       R"((?<top>[\p{L}\p{M}]{2,63}|[Xx][Nn]--[A-Za-z0-9\-]{1,59}))"
                       R"((?![\p{L}\p{M}\p{N}\-@]|\.[\p{L}\p{M}\p{N}]))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// Where the runs of one script begin: before each letter of a script other than the
// one of the letters before it.
std::vector<qsizetype> scriptRuns(const QString &text)
{
    std::vector<qsizetype> starts{0};
    int script = -1;
    for (qsizetype at = 0; at < text.size();) {
        int units = 1;
        const int own = scriptOf(codePointAt(text, at, units));
        if (own >= 0) {
            if (script >= 0 && own != script) {
                starts.push_back(at);
            }
            script = own;
        }
        at += units;
    }
    starts.push_back(text.size());
    return starts;
}

bool wellKnownShape(const QString &host, const QString &top, bool mail, bool portOrPath)
{
    static const QStringList generic = {QStringLiteral("com"), QStringLiteral("org"), QStringLiteral("net"),
                                        QStringLiteral("edu"), QStringLiteral("gov")};
    static const QStringList meetingHosts = {QStringLiteral("zoom.us"),   QStringLiteral("discord.gg"),
                                             QStringLiteral("chime.aws"), QStringLiteral("around.co"),
                                             QStringLiteral("jit.si"),    QStringLiteral("gather.town")};
    if (mail || portOrPath || host.count(u'.') >= 2 || generic.contains(top)) {
        return true;
    }
    const bool otherScript = std::any_of(host.begin(), host.end(), [](QChar c) { return c.unicode() > 0x7F; });
    const bool asciiForm = host.startsWith(QStringLiteral("xn--"), Qt::CaseInsensitive) ||
                           host.contains(QStringLiteral(".xn--"), Qt::CaseInsensitive);
    return otherScript || asciiForm || meetingHosts.contains(host, Qt::CaseInsensitive);
}

// Punctuation that ends a sentence rather than a path.
bool trailing(QChar c)
{
    static const QString marks = QStringLiteral(".,;:!?'");
    return marks.contains(c);
}

} // namespace

std::vector<Span> schemed(const QString &text)
{
    static const QRegularExpression start(QStringLiteral(R"((?i)(?:[a-z][a-z0-9+.-]*://|www\.|mailto:))"));
    std::vector<Span> links;
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch match = start.match(text, from);
        if (!match.hasMatch()) {
            break;
        }
        const bool web = match.captured().startsWith(u'w') || match.captured().startsWith(u'W');
        const qsizetype end = linkEnd(text, match.capturedEnd(), true, web ? USCRIPT_LATIN : -1);
        if (end == match.capturedEnd()) {
            from = match.capturedStart() + 1;
            continue;
        }
        add(links, text, {match.capturedStart(), end - match.capturedStart()});
        from = end;
    }
    return links;
}

std::vector<Span> find(const QString &text)
{
    std::vector<Span> links;
    if (!suffixes()) {
        return links;
    }
    const std::vector<qsizetype> runs = scriptRuns(text);
    qsizetype covered = 0;
    for (size_t run = 0; run + 1 < runs.size(); ++run) {
        const qsizetype offset = runs[run];
        auto matches = candidate().globalMatch(text.mid(offset, runs[run + 1] - offset));
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const qsizetype begin = offset + match.capturedStart();
            if (begin < covered || !topLevel(match.captured(u"top"))) {
                continue;
            }
            const bool mail = match.capturedLength(u"mail") > 0;
            qsizetype end = offset + match.capturedEnd();
            if (!mail) {
                // A port, then a path.
                const qsizetype hostEnd = end;
                if (end + 1 < text.size() && text.at(end) == u':' && text.at(end + 1).isDigit()) {
                    qsizetype digits = end + 1;
                    while (digits < text.size() && digits - end <= 5 && text.at(digits).isDigit()) {
                        ++digits;
                    }
                    if (digits - end <= 5 && (digits == text.size() || !text.at(digits).isDigit())) {
                        end = digits;
                    }
                }
                if (end < text.size() && text.at(end) == u'/') {
                    end = linkEnd(text, end, false, -1);
                    while (end > hostEnd + 1 && trailing(text.at(end - 1))) {
                        --end;
                    }
                }
                const QString host = match.captured(u"labels") + match.captured(u"top");
                if (!wellKnownShape(host, match.captured(u"top"), false, end > hostEnd)) {
                    continue;
                }
            }
            add(links, text, {begin, end - begin});
            covered = links.back().first + links.back().second;
        }
    }
    return links;
}

} // namespace LinkDetector
