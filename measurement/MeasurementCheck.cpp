/*
 * Turns typed weight and height text into either a failure naming the entry to correct or a
 * measurement with its display lines ready. CheckMeasurement settles the weight completely before
 * it reads the height, then hands the accepted height to StandardWeight.
 */
#include "measurement/MeasurementCheck.h"

#include "measurement/ExtendedProduct.h"
#include "measurement/NumberReader.h"
#include "measurement/TwoDecimals.h"

#include <cmath>

// Both products are rounded to a 64-bit significand and only the result to a double: a
// double-only product shows other figures for some heights (1.45 m: 46.26 for 46.25).
double StandardWeight(double height)
{
    // ToExtended takes finite values only, so infinity and NaN go through plain double arithmetic,
    // which passes them on.
    if (!std::isfinite(height))
        return height * height * 22;
    const Extended h = ToExtended(height);
    return ToDouble(Multiply(Multiply(h, h), ToExtended(22)));
}

MeasurementOutcome CheckMeasurement(const QString &weightText, const QString &heightText,
                                    QChar decimalSeparator)
{
    const double weight = ReadNumber(weightText, decimalSeparator);
    // ReadNumber gives 0 for unreadable text, so this test must come before the lower limit, which
    // 0 would also fail. A negative number gets the lower-limit message.
    if (weight == 0)
        return MeasurementFailure{MeasurementEntry::Weight,
                                  QStringLiteral("入力値を見直してください")};
    if (weight >= 250)
        return MeasurementFailure{MeasurementEntry::Weight,
                                  QStringLiteral("体重が上限値を超えています")};
    if (weight <= 25)
        return MeasurementFailure{MeasurementEntry::Weight,
                                  QStringLiteral("体重が下限値を下回っています")};

    const double height = ReadNumber(heightText, decimalSeparator);
    if (height == 0)
        return MeasurementFailure{MeasurementEntry::Height,
                                  QStringLiteral("入力値を見直してください")};
    // The limits themselves are refused: 3 and 1 fail, 2.99 and 1.01 pass.
    if (height >= 3)
        return MeasurementFailure{MeasurementEntry::Height,
                                  QStringLiteral("身長が上限値を超えています")};
    if (height <= 1)
        return MeasurementFailure{MeasurementEntry::Height,
                                  QStringLiteral("身長が下限値を下回っています")};

    const double standardWeight = StandardWeight(height);
    // Only the lines are rounded to two decimals; the numbers keep their full precision.
    return Measurement{weight,
                       height,
                       standardWeight,
                       QStringLiteral("あなたの体重 %1 kg").arg(TwoDecimals(weight)),
                       QStringLiteral("あなたの身長 %1 m").arg(TwoDecimals(height)),
                       QStringLiteral("あなたの標準体重 %1 kg").arg(TwoDecimals(standardWeight))};
}
