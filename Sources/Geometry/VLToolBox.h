#pragma once
// VLToolBox: text to glyph outlines, PDF outlines, stretching of outlines and
// the point and rectangle geometry of the canvas and the shape editor.
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Geometry/VLBezierPathArray.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Text/AttributedString.h"

class VLToolBox {
 public:
  VLToolBox() = delete;

  // Text laid out in the 1000 x 1000 box: one path per shown glyph with an
  // outline, or none.
  static std::shared_ptr<VLBezierPathArray> bezierPathArrayWithAttributedString(const vl::AttributedString* text);
  static std::shared_ptr<vl::BezierPath> bezierFromAttributedString(const vl::AttributedString* text);
  static vl::Rect boundingRectForAttributedString(const vl::AttributedString& text);

  static std::shared_ptr<vl::BezierPath> bezierPathFromPDF(const std::string& path);
  static std::shared_ptr<VLBezierPathArray> bezierPathArrayFromPathToPDF(const std::string& path);

  static void stretchPath(vl::BezierPath* path, vl::Size size);
  static void stretchPathArray(VLBezierPathArray* array, vl::Size size);

  static double distance(vl::Point a, vl::Point b);
  // Clockwise by `angle` degrees about the centre.
  static vl::Point rotatePoint(vl::Point p, double angle, vl::Point center);
  static vl::Size sizeWithAngle(vl::Size size, double radians);
  static vl::Rect fitRectForSize(vl::Size size, const vl::Rect& container, bool scaleUp);
  static bool isIntersectRect(const vl::Rect& a, const vl::Rect& rotated, double angle);
  static vl::Rect snapRect(const vl::Rect& r, double scale);
  static vl::Rect boundsFor4Points(const vl::Point points[4]);
  static vl::Rect boundsForArrayPoints(const std::vector<vl::Point>& points);
  static vl::Rect rectWithEqualAreasTo(const vl::Rect& r, double proportions);
  static int orientationPoint(vl::Point p, vl::Point center);
  static double areaOfParallelogramWithPoint0(vl::Point p0, vl::Point p1, vl::Point p2);
  static bool containsTriangle(const vl::Point triangle[3], vl::Point p);
  static bool containsFourangle(const vl::Point quad[4], vl::Point p);
  // t runs from 1 at the first point to 0 at the last.
  static bool intersectsCurve(const vl::Point curve[4], const vl::Rect& r, double* t);
  static vl::Point nearestPointToPoint(vl::Point p, vl::Point a, vl::Point b);
  static double distanceBetweenPoint(vl::Point p, vl::Point a, vl::Point b);
  static vl::Point pointOppositeToPoint(vl::Point p, vl::Point center, double distance);
  static vl::Point snappedByShiftKeyPoint(vl::Point p, vl::Point staticPoint);
  static double snapOccur(bool* snapOccur, double* position, double* deltaX, double sensitivity, double dX,
                          const std::vector<double>* srcX, const std::vector<double>* targetX);
  static bool isClockwiseForBezierPath(const vl::BezierPath& path);

  // --- document package file wrappers (VLToolBoxFileWrappers.cpp) ---------------
  // Relative names come from documents: a name that is absolute or holds an
  // empty, "." or ".." component is refused (logged), so nothing lands outside
  // the package. An existing child under the final name stays unchanged.
  // Copies the file into the directory wrapper under the relative name (the
  // file's own name when none or empty), making missing folders.
  static void copyFile(const std::string& filePath, const std::shared_ptr<vl::FileWrapper>& directory,
                       const std::optional<std::string>& name);
  // Adds the wrapper (under its own preferred name) at the relative path.
  static void copyFile(const std::shared_ptr<vl::FileWrapper>& file, const std::shared_ptr<vl::FileWrapper>& directory,
                       const std::string& path);
  // The child folder of that name, made and added when missing; nullptr for a
  // bad name or a child that is not a folder.
  static std::shared_ptr<vl::FileWrapper> subDirectoryAtWrapper(const std::shared_ptr<vl::FileWrapper>& wrapper,
                                                                const std::string& name);
  // Adds every regular file of the tree to `files` under its relative path.
  static void expandWrapper(const std::shared_ptr<vl::FileWrapper>& wrapper, const std::string& path,
                            std::map<std::string, std::shared_ptr<vl::FileWrapper>>& files);
};

// Lengths between measurement units: 0 mm, 1 in, 2 px, 3 pt, 4 cm.
double SizeToSize(double value, int unitFrom, int unitTo);

struct YPCounterClockwiseAngelsTwoAngleEqualsException : std::logic_error {
  YPCounterClockwiseAngelsTwoAngleEqualsException() : std::logic_error("two angles are equal") {}
};
double YPNormalizeMathAngle(double angle);
bool anglesEqual(double a, double b);
// Whether turning counter-clockwise from a meets b before c; throws for two equal angles.
bool YPCounterClockwiseAngels(double a, double b, double c);
int lookRotateCursorByAngle(double angle);
