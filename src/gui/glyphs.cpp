/*
 * Turns compiled-in XPM pictures into button glyphs and paints the program icon from vector
 * shapes. Glyphs get their transparency from a key colour, while the icon is drawn afresh for each
 * size in one 32-unit coordinate system instead of being scaled from a single bitmap. Both paths
 * make QPixmaps, so the application object must exist first.
 */
#include "gui/glyphs.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "resources/glyphs/floppy_disk.xpm"
#include "resources/glyphs/open_folder.xpm"

namespace gui {

namespace {

QPixmap TransparentBottomLeft(const char* const* xpm) {
  QImage image = QPixmap(xpm).toImage().convertToFormat(QImage::Format_ARGB32);
  // The key is copied out before the loop, which clears the corner pixel itself as well.
  const QRgb key = image.pixel(0, image.height() - 1);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == key) image.setPixel(x, y, qRgba(0, 0, 0, 0));
  return QPixmap::fromImage(image);
}

// One database drum: an upright cylinder with two rings.
void DrawDrum(QPainter& p, const QRectF& box, const QColor& colour) {
  // Height of the end ellipses: the grey drum is 18 units high, so 0.22 * 18 = 3.96.
  const qreal cap = box.height() * 0.22;
  QLinearGradient shade(box.topLeft(), box.topRight());
  shade.setColorAt(0, colour.lighter(130));
  shade.setColorAt(1, colour.darker(140));
  QPainterPath body;
  body.moveTo(box.left(), box.top() + cap / 2);
  body.lineTo(box.left(), box.bottom() - cap / 2);
  // Positive angles run counter-clockwise: this sweeps the lower half from left to right, and the
  // later -180 arc returns along the lid's front edge.
  body.arcTo(QRectF(box.left(), box.bottom() - cap, box.width(), cap), 180, 180);
  body.lineTo(box.right(), box.top() + cap / 2);
  body.arcTo(QRectF(box.left(), box.top(), box.width(), cap), 0, -180);
  p.setPen(QPen(colour.darker(200), box.width() / 16));
  p.setBrush(shade);
  p.drawPath(body);
  p.setBrush(colour.lighter(150));
  p.drawEllipse(QRectF(box.left(), box.top(), box.width(), cap));
  p.setBrush(Qt::NoBrush);
  for (int ring = 1; ring <= 2; ++ring) {
    // drawArc counts in sixteenths of a degree. The grey drum's rings have their tops at 6.68 and
    // 11.36, (18 - 3.96) / 3 = 4.68 apart.
    const qreal y = box.top() + ring * (box.height() - cap) / 3;
    p.drawArc(QRectF(box.left(), y, box.width(), cap), 180 * 16, 180 * 16);
  }
}

QPixmap IconPicture(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  DrawDrum(p, QRectF(1, 2, 12, 18), QColor(0x8A, 0x8F, 0x99));
  DrawDrum(p, QRectF(18, 11, 13, 19), QColor(0x2E, 0x8B, 0x57));
  QPainterPath arrow;
  arrow.moveTo(6, 23);
  arrow.quadTo(7, 29, 14, 28);
  p.setPen(QPen(QColor(0xC0, 0x40, 0x20), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(arrow);
  p.setBrush(QColor(0xC0, 0x40, 0x20));
  p.setPen(Qt::NoPen);
  p.drawPolygon(QPolygonF({QPointF(13, 24.5), QPointF(18, 28), QPointF(13, 31.5)}));
  return pixmap;
}

}  // namespace

QPixmap GlyphPixmap(const std::string& name) {
  if (name == "open_folder") return TransparentBottomLeft(open_folder_xpm);
  if (name == "floppy_disk") return TransparentBottomLeft(floppy_disk_xpm);
  return {};
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(IconPicture(size));
  return icon;
}

}  // namespace gui
