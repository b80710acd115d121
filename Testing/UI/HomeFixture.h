#pragma once

#include "Tavlo/Store/AppStore.h"
#include "Testing/UI/UiFixture.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QUuid>

#include <optional>

namespace HomeTesting {

// The page tests' fixture: US English and Berlin time for every case (the default locale and the
// zone put back afterwards), and history items made relative to the virtual wall clock.
class HomePageTest : public Testing::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        m_zone = qgetenv("TZ");
        m_hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Europe/Berlin");
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void TearDown() override {
        QLocale::setDefault(m_locale);
        if (m_hadZone)
            qputenv("TZ", m_zone);
        else
            qunsetenv("TZ");
        UiFixture::TearDown();
    }

    struct Item {
        QString text;
        double secondsAgo = 3600;
        AppStore::HistoryItem::Kind kind = AppStore::HistoryItem::Kind::dictation;
        std::optional<QString> original = std::nullopt;
        std::optional<QString> transform = std::nullopt;
        std::optional<QString> app = std::nullopt;
    };

    AppStore::HistoryItem item(const Item &spec) const {
        AppStore::HistoryItem out;
        out.id = QUuid::createUuid();
        out.date = clock.wallNow().addMSecs(qint64(-spec.secondsAgo * 1000));
        out.kind = spec.kind;
        out.text = spec.text;
        out.original = spec.original;
        out.transform = spec.transform;
        out.app = spec.app;
        return out;
    }

    // Through the store, as the controllers do: newest first.
    AppStore::HistoryItem record(const Item &spec) {
        AppStore::HistoryItem made = item(spec);
        store->record(made);
        return made;
    }

    static constexpr auto transform = AppStore::HistoryItem::Kind::transform;

private:
    QByteArray m_zone;
    bool m_hadZone = false;
    QLocale m_locale;
};

} // namespace HomeTesting
