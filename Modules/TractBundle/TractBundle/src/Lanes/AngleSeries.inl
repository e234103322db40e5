// acos(c) in degrees for 1 - 1/16 <= c <= 1, to a few units in the last place (the correction
// table of AngleDegrees absorbs them): sqrt(2x) times the series of 2 asin(z) / (2z), z^2 = x / 2,
// to the order x^8, from x = 1 - c and root = sqrt(2 * x). D is double or a vector of doubles.
// Included where it is compiled: in AngleDegrees.h and once per instruction set of the lane code.
template <typename D>
inline __attribute__((always_inline)) D AngleSeries(D x, D root)
{
  const D p =
    1.0 + x * (1.0 / 12 + x * (3.0 / 160 + x * (5.0 / 896 + x * (35.0 / 18432 + x * (63.0 / 90112 +
          x * (231.0 / 851968 + x * (143.0 / 1310720 + x * (6435.0 / 142606336))))))));
  return root * p * (180.0 / M_PI);
}
