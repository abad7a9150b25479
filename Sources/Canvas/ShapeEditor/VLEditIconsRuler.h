#pragma once
// VLEditIconsRuler: a horizontal or vertical ruler of the shape editor in
// one of its measurement units, with its zero at the origin offset of the
// editor view and a marker that follows the pointer.
#include <QWidget>
#include <string>
#include <vector>

class VLEditIconsRuler : public QWidget {
  Q_OBJECT

 public:
  struct Unit {
    std::string name;
    std::string abbreviation;
    double pointsPerUnit;
    std::vector<double> stepUpCycle, stepDownCycle;
  };
  // "Popuguys", "Inches", "Centimeters" and "Points".
  static const std::vector<Unit>& units();
  static const Unit* unitNamed(const std::string& name);

  static constexpr int kThickness = 22;

  explicit VLEditIconsRuler(Qt::Orientation orientation, QWidget* parent = nullptr);

  Qt::Orientation orientation() const { return orientation_; }
  const std::string& measurementUnits() const { return unit_; }
  // An unknown name is refused (logged) and the ruler keeps its unit.
  void setMeasurementUnits(const std::string& name);
  double originOffset() const { return originOffset_; }
  void setOriginOffset(double offset);
  double markerLocation() const { return marker_; }
  void setMarkerLocation(double location);
  // Labelled ticks in the view's points: every whole unit or multiple.
  double labelStep() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Qt::Orientation orientation_;
  std::string unit_ = "Popuguys";
  double originOffset_ = 0;
  double marker_ = 0;
};
