#pragma once

#include <QChar>
#include <QString>

#include <variant>

// The entry a failure is about, for the window to bring the user back to.
enum class MeasurementEntry { Weight, Height };

struct MeasurementFailure {
    MeasurementEntry entry;
    QString message;
};

struct Measurement {
    double weight;
    double height;
    double standardWeight;
    QString weightLine;
    QString heightLine;
    QString standardWeightLine;
};

using MeasurementOutcome = std::variant<MeasurementFailure, Measurement>;

// The weight at a body-mass index of 22 for a height in metres.
double StandardWeight(double height);

// Tests the typed weight (kg) and height (m) against the fixed limits, stopping at the first
// problem; the height text is not read when the weight already failed.
MeasurementOutcome CheckMeasurement(const QString &weightText, const QString &heightText,
                                    QChar decimalSeparator);
