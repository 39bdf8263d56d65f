/*
 * Decodes the bytes in one stateless call, so a sequence cut off at the end is not held back.
 */
#include "utf8.h"

#include <QStringDecoder>

namespace Utf8 {

QString decode(std::string_view bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace Utf8
