#include "linkdetector.h"

#include <QRegularExpression>

#include <libpsl.h>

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

// An optional e-mail local part, dotted labels, the top-level domain (group "top": letters
// of any script, or its ASCII "xn--" form), then for a bare domain an optional port and
// path. Letters, marks and digits of every script count as word characters, so that the
// look-arounds keep a match from starting or ending inside a longer word.
const QRegularExpression &candidate()
{
    static const QRegularExpression expression(
        QStringLiteral(R"((?<![\p{L}\p{M}\p{N}._%+@\-])(?<mail>[\p{L}\p{M}\p{N}._%+\-]+@)?)"
                       R"((?:[\p{L}\p{M}\p{N}](?:[\p{L}\p{M}\p{N}\-]{0,61}[\p{L}\p{M}\p{N}])?\.)+)"
                       R"((?<top>[\p{L}\p{M}]{2,63}|[Xx][Nn]--[A-Za-z0-9\-]{1,59}))"
                       R"((?![\p{L}\p{M}\p{N}\-@]|\.[\p{L}\p{M}\p{N}]))"
                       R"((?<rest>(?::[0-9]{1,5})?(?:/[^\s]*)?))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// Punctuation that ends a sentence rather than a link.
bool trailing(QChar c)
{
    static const QString marks = QStringLiteral(".,;:!?'\")]}>");
    return marks.contains(c);
}

} // namespace

std::vector<std::pair<qsizetype, qsizetype>> find(const QString &text)
{
    std::vector<std::pair<qsizetype, qsizetype>> links;
    if (!suffixes()) {
        return links;
    }
    auto matches = candidate().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (!topLevel(match.captured(u"top"))) {
            continue;
        }
        qsizetype length = match.capturedLength();
        const bool mail = match.capturedLength(u"mail") > 0;
        if (mail) {
            // An address ends at its domain.
            length -= match.capturedLength(u"rest");
        } else {
            const qsizetype pathStart = match.capturedStart(u"rest");
            while (length > pathStart - match.capturedStart() && trailing(text.at(match.capturedStart() + length - 1))) {
                --length;
            }
        }
        links.emplace_back(match.capturedStart(), length);
    }
    return links;
}

} // namespace LinkDetector
