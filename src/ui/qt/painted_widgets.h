// The controls Qt has no widget for, drawn by hand: shapes, bevels, panels
// with a centred caption, and a frame that draws nothing (for the controls
// that only change how the window itself looks).
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

namespace kestrawl::ui::qt {

// A rectangle, square, rounded rectangle, ellipse or circle drawn with a
// pen and a brush.
class ShapeWidget : public QWidget {
 public:
  enum class Kind { kRectangle, kSquare, kRoundRect, kRoundSquare, kEllipse, kCircle };
  explicit ShapeWidget(QWidget* parent);
  Kind kind = Kind::kRectangle;
  QColor pen_color = Qt::black;
  int pen_width = 1;
  bool pen_visible = true;   // psClear hides the outline
  QColor brush_color = Qt::white;
  bool brush_visible = true;  // bsClear leaves the inside empty

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A sunken or raised line or frame.
class BevelWidget : public QWidget {
 public:
  enum class Kind { kBox, kFrame, kTopLine, kBottomLine, kLeftLine, kRightLine, kSpacer };
  explicit BevelWidget(QWidget* parent);
  Kind kind = Kind::kBox;
  bool raised = false;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A panel: a frame with its caption drawn in the middle.
class PanelWidget : public QFrame {
 public:
  explicit PanelWidget(QWidget* parent);
  QString caption;
  Qt::Alignment caption_alignment = Qt::AlignCenter;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Draws nothing and lets the mouse through.
class TransparentWidget : public QWidget {
 public:
  explicit TransparentWidget(QWidget* parent);
};

}  // namespace kestrawl::ui::qt
