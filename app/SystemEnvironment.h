#pragma once

#include "Environment.h"

class SystemEnvironment final : public Environment {
public:
    SystemEnvironment();

    QDateTime now() const override;
    std::int64_t secondsSinceEpoch() const override;
    const RegionalSettings &regionalSettings() const override;
    QString documentsFolder() const override;
    void showMessage(const QString &text) override;

private:
    RegionalSettings m_regionalSettings;
};
