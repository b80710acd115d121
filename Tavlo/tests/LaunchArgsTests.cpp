#include "Tavlo/Decoders/LaunchArgs.h"

#include <gtest/gtest.h>

namespace {

struct ArgsCase {
    QStringList arguments;
    QString key;
    std::optional<QString> expected;
};

TEST(LaunchArgs, ReadsKeyValuePairsAndDropsAKeyWithoutAValue) {
    const QString p = QStringLiteral("tavlo");
    const auto s = [](const char *t) { return QString::fromUtf8(t); };
    const ArgsCase cases[] = {
        {{p, s("-section"), s("transforms"), s("-edit"), s("polish")}, s("section"), s("transforms")},
        {{p, s("-section"), s("transforms"), s("-edit"), s("polish")}, s("edit"), s("polish")},
        {{p, s("-section"), s("home"), s("-previewPill")}, s("previewPill"), std::nullopt},
        {{p, s("-previewPill"), s("-section"), s("home")}, s("previewPill"), std::nullopt},
        {{p, s("-previewPill"), s("-section"), s("home")}, s("section"), s("home")},
        {{p, s("-previewHover"), s("")}, s("previewHover"), s("")},
        {{p, s("-offset"), s("-1")}, s("offset"), s("-1")},
        // The program's own name is never a key.
        {{s("-tavlo"), s("x")}, s("tavlo"), std::nullopt},
        {{p, s("loose"), s("-edit"), s("polish")}, s("loose"), std::nullopt},
        {{p}, s("section"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString() + " / " + c.key.toStdString());
        EXPECT_EQ(LaunchArgs(c.arguments).value(c.key), c.expected);
    }
}

} // namespace
