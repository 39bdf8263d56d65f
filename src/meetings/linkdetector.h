#pragma once

#include <QString>

#include <utility>
#include <vector>

// Finds the links in a meeting title. Each is found whole or not at all, together with
// the brackets or quotes that enclose nothing else ("(https://…)" goes as a whole), and
// never starts or ends inside a word of the same script: text glued to a link in
// another script ("会議はexample.comで") stays. A link ends at white space, at a
// full-width or ideographic punctuation mark, at a closing bracket it did not open and
// at a quotation mark, and where the script changes, unless a part of its path begins
// there ("https://example.org/wiki/東京").
//
// Links with a scheme ("https://", "webcal://"), "www." or "mailto:" are links
// whatever follows. A name without them is one only if its last label is a delegated
// top-level domain of the public suffix list and it has a well-known link shape:
//
//   e-mail address                    ana@example.org, 王@例子.中国
//   a port or a path                  example.com:8080, aka.ms/JoinTeamsMeeting, bücher.de/x
//   at least two dots                 meet.google.com, docs.example.io
//   a host in another script or its   münchen.de, пример.рф, xn--80ak6aa92e.com
//   ASCII form
//   a lower-case .com, .org, .net,    example.com, python.org
//   .edu or .gov
//   a meeting service's own host      zoom.us, discord.gg, jit.si
//
// so that names of files and products stay: README.md, main.py, deploy.sh, ASP.NET,
// Socket.IO, Team.Berlin, node.js. Without a public suffix list no bare name is found.
namespace LinkDetector {

using Span = std::pair<qsizetype, qsizetype>; // position and length in UTF-16 units

// Links with a scheme, "www." or "mailto:", in text order, not overlapping.
std::vector<Span> schemed(const QString &text);

// Links written without a scheme, in text order, not overlapping.
std::vector<Span> find(const QString &text);

} // namespace LinkDetector
