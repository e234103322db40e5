// acos(c) in degrees to a few units in the last place (the correction table of AngleDegrees
// absorbs them), as sqrt(2x) times the series of 2 asin(z) / (2z), z^2 = x / 2, from x = 1 - c
// and root = sqrt(2 * x). D is double or a vector of doubles. Included where it is compiled: in
// AngleDegrees.h and once per instruction set of the lane code.

// For 1 - 1/16 <= c <= 1: to the order x^8.
template <typename D>
inline __attribute__((always_inline)) D AngleSeries(D x, D root)
{
  const D p =
    1.0 + x * (1.0 / 12 + x * (3.0 / 160 + x * (5.0 / 896 + x * (35.0 / 18432 + x * (63.0 / 90112 +
          x * (231.0 / 851968 + x * (143.0 / 1310720 + x * (6435.0 / 142606336))))))));
  return root * p * (180.0 / M_PI);
}

// For 1/2 <= c <= 1: to the order x^22.
template <typename D>
inline __attribute__((always_inline)) D AngleSeriesWide(D x, D root)
{
  D p = x * 6.336857409971452e-10 + 1.357163620523902e-09;
  p = x * p + 2.9161659710483843e-09;
  p = x * p + 6.2886419362516115e-09;
  p = x * p + 1.3615438056281795e-08;
  p = x * p + 2.960940978117118e-08;
  p = x * p + 6.471110677611333e-08;
  p = x * p + 1.4221629293564136e-07;
  p = x * p + 3.1453306166503324e-07;
  p = x * p + 7.006881922414458e-07;
  p = x * p + 1.5740259550511838e-06;
  p = x * p + 3.5705692742181863e-06;
  p = x * p + 8.193687314078921e-06;
  p = x * p + 1.9065643611707184e-05;
  p = x * p + 4.512422225054572e-05;
  p = x * p + 0.000109100341796875;
  p = x * p + 0.00027113694411057694;
  p = x * p + 0.0006991299715909091;
  p = x * p + 0.0018988715277777778;
  p = x * p + 0.005580357142857143;
  p = x * p + 0.01875;
  p = x * p + 1.0 / 12;
  p = x * p + 1.0;
  return root * p * (180.0 / M_PI);
}
