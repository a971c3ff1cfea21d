// The pictures the window shows: button glyphs by name, and the program icon.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <string>

namespace gui {

// The 16 x 16 glyph of that name with the colour of its bottom-left pixel
// made transparent; a null pixmap for an unknown name.
QPixmap GlyphPixmap(const std::string& name);

// The program's icon (two databases and an arrow from the old to the new).
QIcon ProgramIcon();

}  // namespace gui
