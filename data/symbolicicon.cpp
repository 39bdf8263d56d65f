// Build step: writes the one-colour ("symbolic") icon, the cat's face of the application
// icon as a single shape on a 16-unit square, as SVG. Panels that look the icon up by
// name recolour it to their own text colour: GTK-based ones fill every path with it, KDE
// ones replace the colour of the ColorScheme-Text class.
// Usage: symbolicicon <icon.svg>
#include "ui/catface.h"

#include <QFile>
#include <QPainterPath>
#include <QRegularExpression>
#include <QString>

#include <cstdio>

namespace {

constexpr qreal side = 16;

QString number(qreal value)
{
    return QString::number(value, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

QString point(const QPainterPath::Element &element)
{
    return number(element.x) + u' ' + number(element.y);
}

// The path as SVG path data: moves, lines and cubic curves, every subpath closed.
QString pathData(const QPainterPath &path)
{
    QString data;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            data += (data.isEmpty() ? QStringLiteral("M") : QStringLiteral("ZM")) + point(element);
            break;
        case QPainterPath::LineToElement:
            data += u'L' + point(element);
            break;
        case QPainterPath::CurveToElement:
            data += u'C' + point(element) + u' ' + point(path.elementAt(i + 1)) + u' ' + point(path.elementAt(i + 2));
            i += 2;
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return data.isEmpty() ? data : data + u'Z';
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <icon.svg>\n", argv[0]);
        return 2;
    }
    const QPainterPath face = CatFace::silhouette(side);
    const QString rule = face.fillRule() == Qt::OddEvenFill ? QStringLiteral("evenodd") : QStringLiteral("nonzero");
    const QString svg =
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">\n"
                       "<style id=\"current-color-scheme\" type=\"text/css\">.ColorScheme-Text { color:#232629; }</style>\n"
                       "<path class=\"ColorScheme-Text\" fill=\"currentColor\" fill-rule=\"%1\" d=\"%2\"/>\n"
                       "</svg>\n")
            .arg(rule, pathData(face));
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(svg.toUtf8()) < 0 || !file.flush()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
