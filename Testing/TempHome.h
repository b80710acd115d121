#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace Testing {

// Points HOME and the XDG folders at a fresh temporary folder for the life of the object,
// and puts the previous values back afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString dataHome() const { return m_dir.filePath(QStringLiteral(".local/share")); }
    QString stateHome() const { return m_dir.filePath(QStringLiteral(".local/state")); }
    QString configHome() const { return m_dir.filePath(QStringLiteral(".config")); }

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

// A fixture holding a TempHome for each test.
class TempHomeTest : public ::testing::Test {
protected:
    TempHome home;
};

} // namespace Testing
