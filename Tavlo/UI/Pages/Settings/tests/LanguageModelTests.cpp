#include "Tavlo/UI/Pages/Settings/LanguageModel.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

AppStore::Settings writingIn(const QString &language) {
    AppStore::Settings settings;
    settings.setSpoken(Spoken::translate);
    settings.writeIn = language;
    return settings;
}

TEST(LanguageModelTest, ATypedNameCommitsTheLanguageItNames) {
    struct Case {
        QString draft;
        std::optional<QString> committed;
        QString detail;
    };
    const Case cases[] = {
        {u"Kan"_s, u"Kannada"_s, u"Kannada · ಕನ್ನಡ"_s},
        {u"kn"_s, u"Kannada"_s, u"Kannada · ಕನ್ನಡ"_s},
        {u"Spansh"_s, u"Spanish"_s, u"Spanish · Español"_s},
        {u"de"_s, u"German"_s, u"German · Deutsch"_s},
        {u"Ka"_s, std::nullopt, u"Tavlo doesn't know that language yet; keeping Hindi"_s},
        {u"xyzzy"_s, std::nullopt, u"Tavlo doesn't know that language yet; keeping Hindi"_s},
        {QString(), std::nullopt, u"Type a language"_s},
        {u"hindi"_s, std::nullopt, u"Hindi · हिन्दी"_s}, // already stored: nothing would change
    };
    const AppStore::Settings before = writingIn(u"Hindi"_s);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.draft.toStdString());
        const std::optional<AppStore::Settings> after = LanguageModel::commit(LanguageModel::Draft(c.draft), before);
        EXPECT_EQ(after.has_value(), c.committed.has_value());
        if (after && c.committed) {
            EXPECT_EQ(after->writeIn, *c.committed);
            AppStore::Settings expected = before;
            expected.writeIn = *c.committed;
            EXPECT_EQ(*after, expected); // nothing else touched
        }
        EXPECT_EQ(LanguageModel::writeInDetail(LanguageModel::Draft(c.draft), before.writeIn), c.detail);
    }
}

} // namespace
