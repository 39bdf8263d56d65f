/*
 * Turns symbol names into filled painter paths. A table maps each name to a function that builds
 * its shape on the 24-unit grid from a few helpers for circles, rounded boxes and stroked lines.
 * Drawing looks the name up, builds the path on first use, keeps it, and then maps it into the
 * requested box; pixmaps go through the same drawing, and icons reach it through their engine. The
 * kept paths sit in a static map without a lock, so drawing belongs on one thread.
 */
#include "symbol.h"

#include "catface.h"
#include "symbolicon.h"
#include "typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>
#include <functional>
#include <map>

namespace {

// Every symbol is designed on a 24 × 24 grid; pens are in grid units.
constexpr qreal grid = 24;
// The contrasting ring of an outlined symbol: wide enough to read at the 16-pixel tray size.
constexpr qreal outlineWidth = 2.4;

QPainterPath circle(qreal cx, qreal cy, qreal r)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

QPainterPath rounded(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Converts a line into the area its pen would cover, because the symbols are only ever filled when
// drawn. Simplifying merges overlapping parts, which the default odd-even fill would otherwise
// turn into holes.
QPainterPath stroked(const QPainterPath &path, qreal width, Qt::PenCapStyle cap = Qt::RoundCap)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).simplified();
}

// The first point only moves the pen, so an empty list gives an empty path and a single point
// gives no line.
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &point : points) {
        if (first) {
            path.moveTo(point);
            first = false;
        } else {
            path.lineTo(point);
        }
    }
    return path;
}

// Closing the path gives the last corner a proper join when the polygon is stroked, instead of two
// loose ends.
QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path = polyline(points);
    path.closeSubpath();
    return path;
}

QPainterPath gear()
{
    QPainterPath teeth;
    constexpr int count = 8;
    for (int i = 0; i < count; ++i) {
        // The tooth stands at twelve o'clock, from y = 1.6 to 6.6, and so overlaps the ring, whose
        // outer edge is at y = 4.
        QPainterPath tooth = rounded(QRectF(10, 1.6, 4, 5), 1);
        QTransform turn;
        // The calls apply to a point in reverse order: it is moved to the origin, turned, and
        // moved back. For i = 2 the turn is 90 degrees, which puts the tooth at three o'clock.
        turn.translate(12, 12);
        turn.rotate(360.0 * i / count);
        turn.translate(-12, -12);
        teeth.addPath(turn.map(tooth));
    }
    QPainterPath ring = circle(12, 12, 8).united(teeth);
    // Cut only after the teeth are joined on, since their feet reach y = 6.6 and would stick into
    // the hole, whose edge is at y = 5.7.
    ring = ring.subtracted(circle(12, 12, 6.3));
    return ring.united(circle(12, 12, 3.4).subtracted(circle(12, 12, 1.7)));
}

QPainterPath mic()
{
    QPainterPath path = rounded(QRectF(8.5, 2.5, 7, 12), 3.5);
    QPainterPath cup;
    cup.moveTo(5.5, 11);
    // The curve's lowest point is at about y = 17.4, where the stem below begins, so the two
    // strokes merge.
    cup.cubicTo(5.5, 19.5, 18.5, 19.5, 18.5, 11);
    path = path.united(stroked(cup, 1.8));
    path = path.united(stroked(polyline({{12, 17.5}, {12, 21}}), 1.8));
    return path.united(stroked(polyline({{8.5, 21.2}, {15.5, 21.2}}), 1.8));
}

QPainterPath speaker()
{
    QPainterPath path = polygon({{2.5, 9}, {6.5, 9}, {11.5, 4.5}, {11.5, 19.5}, {6.5, 15}, {2.5, 15}});
    QPainterPath near;
    // Arc angles count anticlockwise from three o'clock, so starting at -50 and sweeping 100 gives
    // a wave symmetrical about the horizontal, open towards the cone.
    near.arcMoveTo(QRectF(10, 8, 8, 8), -50);
    near.arcTo(QRectF(10, 8, 8, 8), -50, 100);
    QPainterPath far;
    far.arcMoveTo(QRectF(8, 4, 16, 16), -55);
    far.arcTo(QRectF(8, 4, 16, 16), -55, 110);
    return path.united(stroked(near, 1.8)).united(stroked(far, 1.8));
}

QPainterPath waveform()
{
    QPainterPath bars;
    const qreal heights[] = {4, 9, 15, 19, 13, 8, 4};
    for (int i = 0; i < 7; ++i) {
        // Bars 2 wide at a spacing of 3 leave gaps of 1. Each is centred on y = 12: the height 19
        // runs from 2.5 to 21.5, and the round caps add 1 at either end.
        const qreal x = 3 + 3 * i;
        const qreal h = heights[i];
        bars.addPath(stroked(polyline({{x, 12 - h / 2}, {x, 12 + h / 2}}), 2));
    }
    return bars.simplified();
}

QPainterPath calendar()
{
    QPainterPath path = stroked(rounded(QRectF(3, 4.5, 18, 16.5), 3), 1.7);
    // A solid header band over the hollow frame, ending at y = 9.
    path = path.united(rounded(QRectF(3, 4.5, 18, 4.5), 2));
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            // The cells lie in the frame's hollow, below the header and apart from each other, so
            // they can be added without a union.
            path.addRect(QRectF(6 + 3.4 * column, 11.5 + 3.6 * row, 2, 2));
        }
    }
    return path.united(stroked(polyline({{7.5, 2.5}, {7.5, 5.5}}), 1.7)).united(stroked(polyline({{16.5, 2.5}, {16.5, 5.5}}), 1.7));
}

QPainterPath book()
{
    QPainterPath path = stroked(rounded(QRectF(4.5, 2.5, 15, 19), 2.5), 1.7);
    path = path.united(stroked(polyline({{7.5, 2.5}, {7.5, 21.5}}), 1.5));
    path = path.united(stroked(polyline({{10.5, 15}, {13, 8}, {15.5, 15}}), 1.5));
    return path.united(stroked(polyline({{11.4, 12.6}, {14.6, 12.6}}), 1.4));
}

QPainterPath documents()
{
    // The solid front sheet serves as a mask; only its outline ends up in the symbol.
    const QPainterPath front = rounded(QRectF(4, 7.5, 11, 14), 2.2);
    QPainterPath back = stroked(rounded(QRectF(9, 2.5, 11, 14), 2.2), 1.7);
    // Stroking at 3.5 grows the mask by 1.75 on each side. The front outline takes 0.85 of that,
    // which leaves a gap of 0.9 between the two sheets.
    back = back.subtracted(front.united(stroked(front, 3.5)));
    return back.united(stroked(front, 1.7));
}

QPainterPath insert()
{
    QPainterPath path = stroked(polyline({{3, 5}, {21, 5}}), 1.8);
    path = path.united(stroked(polyline({{3, 19}, {21, 19}}), 1.8));
    path = path.united(stroked(polyline({{3, 12}, {13, 12}}), 1.8));
    path = path.united(stroked(polyline({{9.5, 8.5}, {13, 12}, {9.5, 15.5}}), 1.8));
    return path.united(stroked(polyline({{17, 8.5}, {17, 15.5}}), 1.8));
}

// The ring the check marks of the setup view and the picker sit in.
QPainterPath checkRing()
{
    return circle(12, 12, 10.56);
}

QPainterPath checkedCircle()
{
    // The check mark is cut out of the disc, so whatever lies behind the symbol shows through it.
    return checkRing().subtracted(stroked(polyline({{7.2, 12.5}, {10.6, 15.8}, {16.8, 8.6}}), 2.64));
}

// An open ring turning clockwise, the arrowhead at its upper end.
QPainterPath clockwiseArrow()
{
    const QRectF ring(3.84, 3.84, 16.32, 16.32);
    QPainterPath arc;
    // From 100 degrees, just left of the top, the arc sweeps anticlockwise to 390, that is 30
    // degrees, and leaves the gap at the upper right.
    arc.arcMoveTo(ring, 100);
    arc.arcTo(ring, 100, 290);
    const qreal angle = qDegreesToRadians(100.0);
    // The sine is subtracted because y grows downwards. The tip comes out near (10.6, 4.0), the
    // arc's start, and the head points right from there into the gap.
    const QPointF tip(12 + std::cos(angle) * ring.width() / 2, 12 - std::sin(angle) * ring.height() / 2);
    const QPainterPath head =
        polygon({tip + QPointF(4.8, 0), tip + QPointF(-0.48, -4.08), tip + QPointF(-0.48, 4.08)});
    return stroked(arc, 2.4).united(head);
}

// "abc" over a rule, in the interface's own face.
QPainterPath letters()
{
    QFont font = Typeface::sized(15, QFont::DemiBold);
    // In pixels, so the shape is the same whatever the screen's resolution.
    font.setPixelSize(15);
    const QString text = QStringLiteral("abc");
    const QFontMetricsF metrics(font);
    QPainterPath path;
    // Text is placed by its baseline, hence the ascent on top of the centred line box: a height of
    // 18 with an ascent of 14 gives (24 - 18) / 2 + 14 = 17.
    path.addText(QPointF((grid - metrics.horizontalAdvance(text)) / 2,
                         (grid - metrics.height()) / 2 + metrics.ascent()),
                 font, text);
    // Under the default odd-even rule, places where a glyph's contours overlap would become holes.
    path.setFillRule(Qt::WindingFill);
    return path.united(stroked(polyline({{1.92, 21.12}, {22.08, 21.12}}), 1.44));
}

QPainterPath pencil()
{
    constexpr qreal width = 4.8;
    // Drawn upright around the origin with the point down. The body ends at y = 5.52 and the tip
    // starts at 6.48, which leaves a thin gap between them.
    QPainterPath body = rounded(QRectF(-width / 2, -10.8, width, 16.32), width * 0.2);
    body = body.united(polygon({{-width / 2, 6.48}, {width / 2, 6.48}, {0, 11.28}}));
    QTransform turn;
    turn.translate(12, 12);
    // A clockwise turn by 45 degrees carries the point from (0, 11.28) to the lower left, about
    // (4, 20) on the grid.
    turn.rotate(45);
    return turn.map(body);
}

using Shape = std::function<QPainterPath()>;

const std::map<QString, Shape> &shapes()
{
    // Filled on the first call and unchanged afterwards. It holds functions rather than paths, so
    // looking a name up builds no shape, and an entry added here is at once visible to both known
    // and draw.
    static const std::map<QString, Shape> table{
        {QStringLiteral("cat.fill"), [] { return CatFace::silhouette(grid); }},
        {QStringLiteral("record.circle.fill"),
         [] { return circle(12, 12, 10).subtracted(circle(12, 12, 6.8)).united(circle(12, 12, 4.6)); }},
        {QStringLiteral("pause.circle.fill"),
         [] {
             return circle(12, 12, 10)
                 .subtracted(rounded(QRectF(8.3, 7.2, 2.6, 9.6), 1))
                 .subtracted(rounded(QRectF(13.1, 7.2, 2.6, 9.6), 1));
         }},
        {QStringLiteral("gearshape"), gear},
        {QStringLiteral("chevron.backward"), [] { return stroked(polyline({{15, 4.5}, {7.5, 12}, {15, 19.5}}), 2.4); }},
        {QStringLiteral("minus"), [] { return stroked(polyline({{5.5, 12}, {18.5, 12}}), 3.2); }},
        {QStringLiteral("mic.fill"), mic},
        {QStringLiteral("speaker.wave.2.fill"), speaker},
        {QStringLiteral("waveform"), waveform},
        {QStringLiteral("calendar"), calendar},
        {QStringLiteral("xmark.circle"),
         [] {
             return stroked(circle(12, 12, 9), 1.6)
                 .united(stroked(polyline({{8.6, 8.6}, {15.4, 15.4}}), 1.6))
                 .united(stroked(polyline({{15.4, 8.6}, {8.6, 15.4}}), 1.6));
         }},
        {QStringLiteral("play.fill"), [] { return polygon({{6.5, 3.5}, {20.5, 12}, {6.5, 20.5}}).united(stroked(polygon({{6.5, 3.5}, {20.5, 12}, {6.5, 20.5}}), 1.5)); }},
        {QStringLiteral("pause.fill"),
         [] { return rounded(QRectF(5.5, 3.5, 4.5, 17), 1.4).united(rounded(QRectF(14, 3.5, 4.5, 17), 1.4)); }},
        {QStringLiteral("stop.fill"), [] { return rounded(QRectF(4.5, 4.5, 15, 15), 3.2); }},
        {QStringLiteral("text.alignleft"),
         [] {
             QPainterPath lines;
             // Uneven line ends, spaced 4.3 apart from y = 5.5 to 18.4, give the look of ragged
             // text.
             const qreal ends[] = {21, 15, 21, 12};
             for (int i = 0; i < 4; ++i) {
                 lines.addPath(stroked(polyline({{3, 5.5 + 4.3 * i}, {ends[i], 5.5 + 4.3 * i}}), 1.9));
             }
             return lines.simplified();
         }},
        {QStringLiteral("folder"),
         [] {
             return stroked(polygon({{3, 6.5}, {3, 19}, {21, 19}, {21, 8.5}, {11.5, 8.5}, {9.5, 5}, {3, 5}}), 1.7)
                 .united(stroked(polyline({{3, 10.5}, {21, 10.5}}), 1.5));
         }},
        {QStringLiteral("checkmark"), [] { return stroked(polyline({{4.5, 12.5}, {9.8, 17.8}, {19.5, 6.5}}), 2.4); }},
        {QStringLiteral("character.book.closed"), book},
        {QStringLiteral("doc.on.doc"), documents},
        {QStringLiteral("text.insert"), insert},
        {QStringLiteral("checkmark.circle.fill"), checkedCircle},
        {QStringLiteral("circle"), [] { return stroked(checkRing(), 1.92); }},
        {QStringLiteral("arrow.clockwise"), clockwiseArrow},
        {QStringLiteral("textformat.abc"), letters},
        {QStringLiteral("pencil"), pencil},
        {QStringLiteral("plus"),
         [] {
             return stroked(polyline({{3.84, 12}, {20.16, 12}}), 3.36)
                 .united(stroked(polyline({{12, 3.84}, {12, 20.16}}), 3.36));
         }},
        {QStringLiteral("clock"),
         [] { return stroked(circle(12, 12, 9), 1.7).united(stroked(polyline({{12, 6.8}, {12, 12}, {15.6, 14.2}}), 1.7)); }},
    };
    return table;
}

} // namespace

namespace Symbol {

bool known(const QString &name)
{
    return shapes().contains(name);
}

void draw(QPainter &painter, const QString &name, const QRectF &box, const QColor &tint, const QColor &outline)
{
    const auto found = shapes().find(name);
    // Checked before the kept paths are touched, so unknown names leave no entry there.
    if (found == shapes().end()) {
        return;
    }
    // Built once per name: the shapes are fixed and some take a few boolean operations.
    static std::map<QString, QPainterPath> built;
    auto path = built.find(name);
    if (path == built.end()) {
        path = built.emplace(name, found->second()).first;
    }
    // In a box that is not square, the symbol takes the shorter side and is centred along the
    // longer one.
    const qreal side = std::min(box.width(), box.height());
    // Outlined, the shape shrinks so that the ring's outer half still fits the grid.
    const qreal shape = outline.isValid() ? side * (grid - outlineWidth) / grid : side;
    QTransform place;
    // Scaling applies to the points first, then the shift, so the grid's centre (12, 12) lands on
    // the centre of the box.
    place.translate(box.center().x() - shape / 2, box.center().y() - shape / 2);
    place.scale(shape / grid, shape / grid);
    const QPainterPath placed = place.map(path->second);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline goes first, both stroked and filled. The tint painted over it hides the inner
    // half of the stroke and leaves the outer half as the ring.
    if (outline.isValid()) {
        painter.setPen(QPen(outline, outlineWidth * shape / grid, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(outline);
        painter.drawPath(placed);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawPath(placed);
    painter.restore();
}

QPixmap pixmap(const QString &name, int size, const QColor &tint, qreal devicePixelRatio, const QColor &outline)
{
    // A size of 16 at a ratio of 2 makes 32 device pixels. With the ratio set on the image, the
    // painter still works in the 16 logical units that are passed to draw.
    QPixmap image(QSize(size, size) * devicePixelRatio);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined, so it has to be cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter, name, QRectF(0, 0, size, size), tint, outline);
    return image;
}

QIcon icon(const QString &name, const QColor &tint, const QColor &outline)
{
    // The icon takes ownership of the engine.
    return QIcon(new SymbolIcon(name, tint, outline));
}

} // namespace Symbol
