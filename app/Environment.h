#pragma once

#include "dates/RegionalSettings.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

// Everything the main window needs from outside it. The program passes the real clock, locale,
// folder and message box; tests pass their own.
class Environment {
public:
    virtual ~Environment() = default;

    virtual QDateTime now() const = 0; // local date and time
    virtual std::int64_t secondsSinceEpoch() const = 0;
    virtual const RegionalSettings &regionalSettings() const = 0;
    virtual QString documentsFolder() const = 0; // empty when it cannot be determined
    virtual void showMessage(const QString &text) = 0;
};
