#pragma once

#include "app/Environment.h"

class SystemEnvironment final : public Environment {
public:
    SystemEnvironment();

    QDateTime now() const override;
    std::int64_t secondsSinceEpoch() const override;
    const RegionalSettings &regionalSettings() const override;
    QString documentsFolder() const override;
    void showMessage(const QString &text) override;

private:
    // Whether the user-dirs setting names a documents folder, as xdg-user-dirs writes it.
    static bool documentsFolderIsSetUp();

    RegionalSettings m_regionalSettings;
};
