#include "ui/symbol.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Each size is the symbol drawn at that size, made once and then kept.
TEST(SymbolIconTest, DrawsEachSizeWhenAskedAndKeepsIt)
{
    const QIcon icon = Symbol::icon(QStringLiteral("cat.fill"), Qt::black, Qt::white);
    const QList<QSize> sizes = icon.availableSizes();
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    }
    struct Case
    {
        int side;
        qreal scale;
    };
    for (const Case c : {Case{22, 1}, Case{16, 1}, Case{20, 1}, Case{22, 2}}) {
        SCOPED_TRACE(c.side * c.scale);
        const QPixmap drawn = icon.pixmap(QSize(c.side, c.side), c.scale);
        const QPixmap expected =
            Symbol::pixmap(QStringLiteral("cat.fill"), c.side, Qt::black, c.scale, Qt::white);
        EXPECT_EQ(drawn.size(), expected.size());
        EXPECT_EQ(drawn.toImage().convertToFormat(QImage::Format_ARGB32),
                  expected.toImage().convertToFormat(QImage::Format_ARGB32));
    }
    const QPixmap once = icon.pixmap(QSize(22, 22));
    EXPECT_EQ(icon.pixmap(QSize(22, 22)).cacheKey(), once.cacheKey());
    // A disabled look is the style's, not the plain symbol.
    EXPECT_NE(icon.pixmap(QSize(22, 22), QIcon::Disabled).toImage(), icon.pixmap(QSize(22, 22)).toImage());
}

} // namespace
