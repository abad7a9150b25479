#pragma once
// Uniform cubic B-spline approximant through a table of (x, y) points, and the
// small functor that evaluates one fixed table.
#include <vector>

// Value at t of the uniform cubic B-spline approximant of the n points
// (x[i], y[i]). Requires n >= 2 and strictly increasing x; outside the data
// the first or last interval is extrapolated.
double spline_b_val(int n, const double* x, const double* y, double t);

class VLSpline {
 public:
  // Copies n abscissas and n values (single precision) into double tables.
  VLSpline(const float* x, const float* y, int n);

  float operator()(float x) const;

  int count() const { return n_; }

 private:
  std::vector<double> x_;
  std::vector<double> y_;
  int n_;
};
