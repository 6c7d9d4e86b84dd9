#pragma once

#include <QString>

// The value in fixed point with two decimals: the exact binary value rounded to the nearest
// hundredth, halves to the even digit, "." as the point whatever the locale.
QString TwoDecimals(double value);
