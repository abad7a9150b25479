/*
 * Paints a ruler whose ticks, labels and marker share the coordinates of the editor view. The
 * setters store a value and ask for a repaint, and paintEvent works out the whole scale anew from
 * the unit, the origin offset and the widget's size. labelStep picks the distance between labels,
 * and a fifth of it separates the small ticks.
 */
#include "Canvas/ShapeEditor/VLEditIconsRuler.h"

#include <QPainter>
#include <cmath>

#include "Platform/Foundation/Log.h"

const std::vector<VLEditIconsRuler::Unit>& VLEditIconsRuler::units() {
  // The table lives until the program ends, so the pointers unitNamed hands out stay valid.
  static const std::vector<Unit> table = {
      {"Popuguys", "ppg", 50, {5, 2}, {0.75, 0.5}},
      {"Inches", "in", 72, {5, 2}, {0.75, 0.5}},
      {"Centimeters", "cm", 28.35, {5, 2}, {0.75, 0.5}},
      {"Points", "pt", 1, {10}, {0.5}},
  };
  return table;
}

const VLEditIconsRuler::Unit* VLEditIconsRuler::unitNamed(const std::string& name) {
  for (const Unit& u : units())
    if (u.name == name) return &u;
  return nullptr;
}

VLEditIconsRuler::VLEditIconsRuler(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation) {
  setAccessibleName(orientation == Qt::Horizontal ? tr("Horizontal ruler") : tr("Vertical ruler"));
  if (orientation == Qt::Horizontal)
    setFixedHeight(kThickness);
  else
    setFixedWidth(kThickness);
}

QSize VLEditIconsRuler::sizeHint() const {
  return orientation_ == Qt::Horizontal ? QSize(200, kThickness) : QSize(kThickness, 200);
}

void VLEditIconsRuler::setMeasurementUnits(const std::string& name) {
  if (!unitNamed(name)) {
    VLLog("VLEditIconsRuler: unknown measurement units \"%s\"", name.c_str());
    return;
  }
  unit_ = name;
  update();
}

void VLEditIconsRuler::setOriginOffset(double offset) {
  originOffset_ = offset;
  update();
}

void VLEditIconsRuler::setMarkerLocation(double location) {
  marker_ = location;
  update();
}

double VLEditIconsRuler::labelStep() const {
  // No null check is needed: unit_ starts with a name from the table and setMeasurementUnits
  // refuses names that aren't in it.
  const Unit* u = unitNamed(unit_);
  // Points grow from 1 to 10 to 100, centimetres from 28.35 to 141.75, and inches stay at 72. The
  // count of 32 bounds the loop whatever the factors are.
  double step = u->pointsPerUnit;
  // Step up through the cycle until labels stand at least 40 points apart.
  for (size_t i = 0; step < 40 && i < 32; ++i) step *= u->stepUpCycle[i % u->stepUpCycle.size()];
  return step;
}

void VLEditIconsRuler::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(236, 236, 236));
  painter.setPen(QColor(150, 150, 150));
  const bool horizontal = orientation_ == Qt::Horizontal;
  const double length = horizontal ? width() : height();
  const Unit* u = unitNamed(unit_);
  const double major = labelStep();
  const double unitsPerMajor = major / u->pointsPerUnit;
  const double minor = major / 5;
  // Positions along the ruler are the view's points (y up for the vertical one).
  auto toWidget = [&](double v) { return horizontal ? v : height() - v; };
  QFont font = painter.font();
  font.setPixelSize(9);
  painter.setFont(font);
  // Tick numbers count from the ruler's zero, so they are negative before it: an offset of 30 with
  // small ticks every 10 starts at -3. Rounding outwards covers both ends of the ruler.
  const long first = static_cast<long>(std::floor(-originOffset_ / minor));
  const long last = static_cast<long>(std::ceil((length - originOffset_) / minor));
  for (long i = first; i <= last; ++i) {
    const double v = originOffset_ + static_cast<double>(i) * minor;
    const double w = toWidget(v);
    const bool isMajor = i % 5 == 0;
    const double tick = isMajor ? kThickness * 0.6 : kThickness * 0.25;
    if (horizontal)
      painter.drawLine(QPointF(w, kThickness), QPointF(w, kThickness - tick));
    else
      painter.drawLine(QPointF(kThickness, w), QPointF(kThickness - tick, w));
    if (isMajor) {
      // Labels appear where i is a multiple of 5, so the integer division loses nothing, also for
      // negative i. With centimetres, tick 10 reads 2 * 5 = 10.
      const QString label = QString::number(static_cast<double>(i / 5) * unitsPerMajor);
      if (horizontal)
        painter.drawText(QPointF(w + 2, 10), label);
      else
        painter.drawText(QPointF(2, w - 2), label);
    }
  }
  painter.setPen(QColor(60, 60, 60));
  // Drawn after the ticks so that the marker stays visible on top of them.
  const double m = toWidget(marker_);
  if (horizontal)
    painter.drawLine(QPointF(m, 0), QPointF(m, kThickness));
  else
    painter.drawLine(QPointF(0, m), QPointF(kThickness, m));
  painter.setPen(QColor(180, 180, 180));
  if (horizontal)
    painter.drawLine(0, height() - 1, width(), height() - 1);
  else
    painter.drawLine(width() - 1, 0, width() - 1, height());
}
