#include "linkdetector.h"

#include <QRegularExpression>
#include <QSet>

namespace LinkDetector {

namespace {

// Generic domains in everyday use and the country codes commonly seen in links.
// Deliberately not every delegated name: a short list keeps ordinary words joined by a
// dot ("file.txt", "v2.final") from being taken for links.
const QSet<QString> &knownDomains()
{
    static const QSet<QString> domains = [] {
        const char *const names[] = {
            // generic
            "com", "net", "org", "edu", "gov", "mil", "int", "info", "biz", "name", "pro", "mobi", "app", "dev", "io",
            "ai", "xyz", "online", "site", "tech", "store", "shop", "blog", "cloud", "page", "link", "live", "news",
            "team", "zone", "email", "chat", "social", "works", "world", "today", "digital", "agency", "studio",
            "design", "systems", "solutions", "services", "network", "company", "global", "group", "media", "events",
            "space", "website", "zoom", "google", "microsoft", "office", "one", "club", "art", "inc", "ltd", "llc",
            "wiki", "host", "software", "center", "church", "school", "academy", "health", "finance", "capital",
            // country codes
            "ac", "ae", "ar", "at", "au", "be", "bg", "br", "by", "ca", "cc", "ch", "cl", "cn", "co", "cz", "de",
            "dk", "ee", "es", "eu", "fi", "fm", "fr", "gg", "gl", "gr", "hk", "hr", "hu", "id", "ie", "il", "in",
            "is", "it", "jp", "kr", "li", "lt", "lu", "lv", "ly", "me", "mx", "my", "nl", "no", "nz", "ph", "pl",
            "pt", "ro", "rs", "ru", "se", "sg", "sh", "si", "sk", "so", "th", "to", "tr", "tv", "tw", "ua", "uk",
            "us", "uy", "vn", "ws", "za"};
        QSet<QString> set;
        for (const char *name : names) {
            set.insert(QString::fromLatin1(name));
        }
        return set;
    }();
    return domains;
}

// An optional e-mail local part, dotted labels, the top-level domain (group "top"),
// then for a bare domain an optional port and path. The look-arounds keep a match from
// starting or ending inside a longer word.
const QRegularExpression &candidate()
{
    static const QRegularExpression expression(QStringLiteral(
        R"((?<![A-Za-z0-9._%+@\-])(?<mail>[A-Za-z0-9._%+\-]+@)?)"
        R"((?:[A-Za-z0-9](?:[A-Za-z0-9\-]{0,61}[A-Za-z0-9])?\.)+)"
        R"((?<top>[A-Za-z]{2,63})(?![A-Za-z0-9\-@]|\.[A-Za-z0-9]))"
        R"((?<rest>(?::[0-9]{1,5})?(?:/[^\s]*)?))"));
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
    auto matches = candidate().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (!knownDomains().contains(match.captured(u"top").toLower())) {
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
