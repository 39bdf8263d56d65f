// Widgets that keep what they painted: they must look exactly as when painted in place,
// at every pixel ratio they are drawn at, and never show a state they have left.
#include "ui/palette.h"
#include "ui/symbolview.h"
#include "ui/textlabel.h"
#include "ui/typeface.h"

#include <QApplication>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The image has the widget's logical size times the ratio, so a 150 by 70 label at 1.5 gives 225
// by 105 pixels. Setting the device pixel ratio before rendering keeps the painter in logical
// coordinates, and the white fill is needed because a new QImage holds undefined pixels.
QImage drawn(QWidget &widget, qreal ratio)
{
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

const QString longText = QStringLiteral("Words that wrap onto a second line of the label, and a third one too");

struct Shape
{
    const char *name;
    QString text;
    QSize size;
    bool wrap;
    Qt::Alignment alignment;
    bool enabled;
};

class TextLabelShapes : public ::testing::TestWithParam<Shape>
{
};

TEST_P(TextLabelShapes, DrawsAsAPlainLabelDoes)
{
    const Shape &shape = GetParam();
    const QFont font = Typeface::sized(13, QFont::Medium);
    TextLabel kept(shape.text, font, Palette::ink(), nullptr);
    QLabel plain;
    plain.setTextFormat(Qt::PlainText);
    plain.setText(shape.text);
    plain.setFont(font);
    // The plain label borrows the kept one's palette, so a mismatch below comes from the painting
    // and not from a different ink.
    plain.setPalette(kept.palette());
    // A braced list needs one element type, hence the cast of the TextLabel to its base.
    for (QLabel *label : {static_cast<QLabel *>(&kept), &plain}) {
        label->setWordWrap(shape.wrap);
        label->setAlignment(shape.alignment);
        label->setEnabled(shape.enabled);
        label->resize(shape.size);
    }
    // The same label goes through the three ratios in turn, so a picture kept at 1.0 and stretched
    // for 2.0 would differ from the plain label.
    for (const qreal ratio : {1.0, 2.0, 1.5}) {
        // Twice, so that the second drawing comes from what was kept.
        EXPECT_TRUE(drawn(kept, ratio) == drawn(plain, ratio)) << shape.name << " at " << ratio;
        EXPECT_TRUE(drawn(kept, ratio) == drawn(plain, ratio)) << shape.name << " again at " << ratio;
    }
}

INSTANTIATE_TEST_SUITE_P(
    PaintCache, TextLabelShapes,
    ::testing::Values(Shape{"one line", QStringLiteral("Live transcription"), {160, 20}, false, Qt::AlignLeft, true},
                      Shape{"wrapped", longText, {150, 70}, true, Qt::AlignLeft | Qt::AlignTop, true},
                      Shape{"right and centred", QStringLiteral("Paused"), {120, 30}, false,
                            Qt::AlignRight | Qt::AlignVCenter, true},
                      Shape{"disabled", QStringLiteral("Paused"), {120, 30}, false, Qt::AlignLeft, false}),
    [](const auto &info) {
        // Test names may not hold spaces: "right and centred" becomes right_and_centred.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

struct Change
{
    const char *name;
    // Runs on two labels, one already painted and one new, so it must set a state by itself and
    // not build on an earlier one.
    std::function<void(TextLabel &)> apply;
};

class TextLabelChanges : public ::testing::TestWithParam<Change>
{
};

TEST_P(TextLabelChanges, ShowTheNewStateAtOnce)
{
    const Change &change = GetParam();
    TextLabel changed(QStringLiteral("Workspace"), Typeface::sized(12), Palette::ink(), nullptr);
    changed.resize(140, 24);
    // Painted once, so that a picture of the old state is kept.
    (void)drawn(changed, 1);
    // The fresh label below gets the same change before its first painting, which makes it a
    // reference without an earlier picture.
    change.apply(changed);

    TextLabel fresh(QStringLiteral("Workspace"), Typeface::sized(12), Palette::ink(), nullptr);
    fresh.resize(140, 24);
    change.apply(fresh);
    // The old state was painted at 1.0, so a stale picture would show up there; 2.0 is first asked
    // for after the change.
    for (const qreal ratio : {1.0, 2.0}) {
        EXPECT_TRUE(drawn(changed, ratio) == drawn(fresh, ratio)) << change.name << " at " << ratio;
    }
}

INSTANTIATE_TEST_SUITE_P(
    PaintCache, TextLabelChanges,
    ::testing::Values(Change{"text", [](TextLabel &l) { l.setText(QStringLiteral("Last transcript")); }},
                      Change{"colour",
                             [](TextLabel &l) {
                                 QPalette colours = l.palette();
                                 colours.setColor(QPalette::WindowText, Palette::orange());
                                 l.setPalette(colours);
                             }},
                      Change{"font", [](TextLabel &l) { l.setFont(Typeface::sized(16, QFont::DemiBold)); }},
                      Change{"size", [](TextLabel &l) { l.resize(60, 40); }},
                      Change{"alignment", [](TextLabel &l) { l.setAlignment(Qt::AlignRight); }},
                      Change{"disabled", [](TextLabel &l) { l.setEnabled(false); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PaintCache, SymbolShowsItsNewNameAndTint)
{
    SymbolView view(QStringLiteral("gearshape"), Palette::ink(), 20);
    (void)drawn(view, 2);
    view.set(QStringLiteral("chevron.backward"), Palette::orange());
    SymbolView fresh(QStringLiteral("chevron.backward"), Palette::orange(), 20);
    EXPECT_TRUE(drawn(view, 2) == drawn(fresh, 2));
    // Shows that the two symbols do differ when drawn, since the equality above would also hold
    // for two blank images. The temporary view lives until the whole expression has been
    // evaluated.
    EXPECT_FALSE(drawn(view, 2) == drawn(*std::make_unique<SymbolView>(QStringLiteral("gearshape"), Palette::ink(), 20), 2));
}

} // namespace
