#include "look.h"

#include "palette.h"
#include "typeface.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

namespace Look {

namespace {

// Every widget inherits QWidget; the other names are the classes a desktop theme may give
// palettes of their own, which would otherwise win over QWidget's for their widgets.
constexpr const char *classes[] = {"QWidget",   "QAbstractButton", "QToolButton",      "QCheckBox",
                                   "QRadioButton", "QHeaderView",  "QAbstractItemView", "QMessageBoxLabel",
                                   "QTabBar",   "QLabel",          "QGroupBox",        "QMenu",
                                   "QMenuBar",  "QTextEdit",       "QTextControl",     "QLineEdit"};

void applyPalettes()
{
    // Setting a class palette announces itself as a palette change too.
    static bool applying = false;
    if (applying) {
        return;
    }
    applying = true;
    const QPalette light = Palette::light();
    for (const char *name : classes) {
        if (QApplication::palette(name) != light) {
            QApplication::setPalette(light, name);
        }
    }
    if (QToolTip::palette() != light) {
        QToolTip::setPalette(light);
    }
    applying = false;
}

// A new application palette (the desktop's theme changed, or someone set one) drops the
// class palettes: put them back.
class Keeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
            applyPalettes();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void apply(QApplication &application)
{
    // Fusion draws with the palette alone; a desktop style may bring its own colours.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }
    applyPalettes();
    // Menus are set in the windows' face too.
    QApplication::setFont(Typeface::sized(13), "QMenu");
    application.installEventFilter(new Keeper(&application));
}

} // namespace Look
