#include "measurement/MeasurementCheck.h"

#include "measurement/NumberReader.h"
#include "measurement/TwoDecimals.h"

#include <limits>

// The shown standard weight depends on forming the products with a 64-bit significand; a
// double-only build would show other numbers for some heights.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 extended format");

double StandardWeight(double height)
{
    const long double h = height;
    return static_cast<double>((h * h) * 22.0L);
}

MeasurementOutcome CheckMeasurement(const QString &weightText, const QString &heightText,
                                    QChar decimalSeparator)
{
    const double weight = ReadNumber(weightText, decimalSeparator);
    if (weight == 0)
        return MeasurementFailure{QStringLiteral("入力値を見直してください")};
    if (weight >= 250)
        return MeasurementFailure{QStringLiteral("体重が上限値を超えています")};
    if (weight <= 25)
        return MeasurementFailure{QStringLiteral("体重が下限値を下回っています")};

    const double height = ReadNumber(heightText, decimalSeparator);
    if (height == 0)
        return MeasurementFailure{QStringLiteral("入力値を見直してください")};
    if (height >= 3)
        return MeasurementFailure{QStringLiteral("身長が上限値を超えています")};
    if (height <= 1)
        return MeasurementFailure{QStringLiteral("身長が下限値を下回っています")};

    const double standardWeight = StandardWeight(height);
    return Measurement{weight,
                       height,
                       standardWeight,
                       QStringLiteral("あなたの体重 %1 kg").arg(TwoDecimals(weight)),
                       QStringLiteral("あなたの身長 %1 m").arg(TwoDecimals(height)),
                       QStringLiteral("あなたの標準体重 %1 kg").arg(TwoDecimals(standardWeight))};
}
