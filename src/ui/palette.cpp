/*
 * Builds the light palette by giving all three colour groups the same roles, then muting the
 * disabled text. Active and Inactive stay identical, so a window keeps its colours when it loses
 * the focus.
 */
#include "palette.h"

namespace Palette {

QPalette light()
{
    QPalette palette;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, paper());
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::AlternateBase, paper());
        palette.setColor(group, QPalette::Button, paper());
        palette.setColor(group, QPalette::WindowText, ink());
        palette.setColor(group, QPalette::Text, ink());
        palette.setColor(group, QPalette::ButtonText, ink());
        palette.setColor(group, QPalette::PlaceholderText, muted());
        palette.setColor(group, QPalette::ToolTipBase, Qt::white);
        palette.setColor(group, QPalette::ToolTipText, ink());
        palette.setColor(group, QPalette::Highlight, orange());
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    // These must follow the loop, which writes ink into the Disabled group as well and would
    // otherwise overwrite them.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, muted());
    palette.setColor(QPalette::Disabled, QPalette::Text, muted());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, muted());
    return palette;
}

} // namespace Palette
