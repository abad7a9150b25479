#include "VLSpline.h"

double spline_b_val(int n, const double* x, const double* y, double t) {
  // Fewer than two points make no interval: answer the one value there is.
  if (n < 1 || !x || !y) return 0.0;
  if (n == 1) return y[0];
  // The interval [x[k-1], x[k]]: the first k in 1..n-2 with t < x[k], else n-1.
  int k = n - 1;
  for (int i = 1; i <= n - 2; ++i) {
    if (t < x[i]) {
      k = i;
      break;
    }
  }
  const double u = (t - x[k - 1]) / (x[k] - x[k - 1]);

  // Neighbouring values; phantom points continue the end segments linearly.
  const double ym1 = (k - 2 >= 0) ? y[k - 2] : 2.0 * y[0] - y[1];
  const double y0 = y[k - 1];
  const double y1 = y[k];
  const double y2 = (k + 1 <= n - 1) ? y[k + 1] : 2.0 * y[n - 1] - y[n - 2];

  const double u2 = u * u;
  const double u3 = u2 * u;
  const double w0 = (1.0 - u) * (1.0 - u) * (1.0 - u) / 6.0;
  const double w1 = (3.0 * u3 - 6.0 * u2 + 4.0) / 6.0;
  const double w2 = (-3.0 * u3 + 3.0 * u2 + 3.0 * u + 1.0) / 6.0;
  const double w3 = u3 / 6.0;
  return w0 * ym1 + w1 * y0 + w2 * y1 + w3 * y2;
}

VLSpline::VLSpline(const float* x, const float* y, int n) : x_(x, x + n), y_(y, y + n), n_(n) {}

float VLSpline::operator()(float x) const {
  return static_cast<float>(spline_b_val(n_, x_.data(), y_.data(), static_cast<double>(x)));
}
