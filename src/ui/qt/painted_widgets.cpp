/*
 * Paint routines for controls drawn by hand. Each widget reads its public fields only in
 * paintEvent, so a changed field shows after the next repaint. ShapeWidget fits its shape inside
 * the outline within its rectangle. BevelWidget draws one- or two-pixel lines in the palette's
 * dark and light colours. PanelWidget paints its caption over the ordinary QFrame drawing, and
 * TransparentWidget only sets attributes so that it paints nothing and lets the mouse through.
 */
#include "ui/qt/painted_widgets.h"

#include <QPainter>

#include <algorithm>

namespace kestrawl::ui::qt {

ShapeWidget::ShapeWidget(QWidget* parent) : QWidget(parent) {}

void ShapeWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Antialiasing is turned on only for curved shapes; rectangles and squares keep crisp pixel
  // edges.
  painter.setRenderHint(QPainter::Antialiasing, kind == Kind::kEllipse || kind == Kind::kCircle ||
                                                    kind == Kind::kRoundRect || kind == Kind::kRoundSquare);
  QPen pen(pen_color);
  // A pen width of 0 or less is drawn as 1.
  pen.setWidth(std::max(1, pen_width));
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen_visible ? pen : QPen(Qt::NoPen));
  painter.setBrush(brush_visible ? QBrush(brush_color) : QBrush(Qt::NoBrush));
  // The outline lies inside the control's rectangle.
  const int inset = pen_visible ? std::max(1, pen_width) / 2 : 0;
  QRectF area = QRectF(rect()).adjusted(inset, inset, -inset - (pen_visible ? 1 : 0), -inset - (pen_visible ? 1 : 0));
  // Square kinds use the smaller side, centred: the 97x47 area becomes 47x47 in its middle.
  if (kind == Kind::kSquare || kind == Kind::kRoundSquare || kind == Kind::kCircle) {
    const qreal side = std::min(area.width(), area.height());
    area = QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
  }
  switch (kind) {
    case Kind::kRectangle:
    case Kind::kSquare:
      painter.drawRect(area);
      break;
    case Kind::kRoundRect:
    case Kind::kRoundSquare: {
      // Corner radius is a quarter of the smaller side, so for a 47x47 area it is 11.75.
      const qreal radius = std::min(area.width(), area.height()) / 4;
      painter.drawRoundedRect(area, radius, radius);
      break;
    }
    case Kind::kEllipse:
    case Kind::kCircle:
      painter.drawEllipse(area);
      break;
  }
}

BevelWidget::BevelWidget(QWidget* parent) : QWidget(parent) {}

void BevelWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor dark = palette().color(QPalette::Dark);
  const QColor light = palette().color(QPalette::Light);
  // Raised puts the light colour on the top and left edges; sunken swaps the two colours.
  const QColor first = raised ? light : dark;   // top and left
  const QColor second = raised ? dark : light;  // bottom and right
  const int right = width() - 1;
  const int bottom = height() - 1;
  // A line of two pixels: the shadow and the light side by side.
  auto horizontal = [&](int y) {
    painter.setPen(first);
    painter.drawLine(0, y, right, y);
    painter.setPen(second);
    painter.drawLine(0, y + 1, right, y + 1);
  };
  auto vertical = [&](int x) {
    painter.setPen(first);
    painter.drawLine(x, 0, x, bottom);
    painter.setPen(second);
    painter.drawLine(x + 1, 0, x + 1, bottom);
  };
  switch (kind) {
    // Box is a one-pixel outline: first colour on top and left, second on bottom and right.
    case Kind::kBox:
      painter.setPen(first);
      painter.drawLine(0, 0, right, 0);
      painter.drawLine(0, 0, 0, bottom);
      painter.setPen(second);
      painter.drawLine(0, bottom, right, bottom);
      painter.drawLine(right, 0, right, bottom);
      break;
    case Kind::kFrame:
      painter.setPen(first);
      // Frame draws two rectangles offset by one pixel; each is one pixel smaller than the widget,
      // so together they reach the right and bottom edges.
      painter.drawRect(0, 0, right - 1, bottom - 1);
      painter.setPen(second);
      painter.drawRect(1, 1, right - 1, bottom - 1);
      break;
    case Kind::kTopLine:
      horizontal(0);
      break;
    case Kind::kBottomLine:
      // The line starts one pixel above the bottom so both pixels fit; max(0) keeps it on screen
      // for a widget one pixel high.
      horizontal(std::max(0, bottom - 1));
      break;
    case Kind::kLeftLine:
      vertical(0);
      break;
    case Kind::kRightLine:
      vertical(std::max(0, right - 1));
      break;
    case Kind::kSpacer:
      break;
  }
}

PanelWidget::PanelWidget(QWidget* parent) : QFrame(parent) {}

void PanelWidget::paintEvent(QPaintEvent* event) {
  // The frame is painted first, so the caption lies on top of it.
  QFrame::paintEvent(event);
  if (caption.isEmpty()) return;
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  // The caption is inset 2 pixels inside the contents rectangle and aligned by caption_alignment.
  painter.drawText(contentsRect().adjusted(2, 2, -2, -2), static_cast<int>(caption_alignment), caption);
}

TransparentWidget::TransparentWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Together these attributes make the widget paint no background and pass the mouse through.
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
}

}  // namespace kestrawl::ui::qt
