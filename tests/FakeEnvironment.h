#pragma once

#include "app/Environment.h"

#include <QLocale>
#include <QStringList>

#include <exception>

// The window's surroundings as a test sets them: a fixed clock, a chosen locale and folder,
// and a message box that only records what it was asked to show.
class FakeEnvironment final : public Environment {
public:
    QDateTime localNow{QDate(2018, 7, 10), QTime(9, 0)};
    std::int64_t seconds = 0;
    RegionalSettings settings =
        RegionalSettings::fromLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    QString folder;
    QStringList messages;
    std::exception_ptr clockFailure; // thrown by now() when set

    QDateTime now() const override
    {
        if (clockFailure)
            std::rethrow_exception(clockFailure);
        return localNow;
    }
    std::int64_t secondsSinceEpoch() const override { return seconds; }
    const RegionalSettings &regionalSettings() const override { return settings; }
    QString documentsFolder() const override { return folder; }
    void showMessage(const QString &text) override { messages.append(text); }
};
