#pragma once

#include <QString>

#include <string_view>

namespace Utf8 {

// Text from UTF-8 bytes, every scalar kept: unlike QString::fromUtf8, a leading U+FEFF
// is a character of the text, not a byte order mark to drop.
QString decode(std::string_view bytes);

} // namespace Utf8
