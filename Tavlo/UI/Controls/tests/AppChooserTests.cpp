#include <QTest>

#include "Tavlo/UI/Controls/AppChooser.h"

#include "Tavlo/UI/Controls/TextField.h"
#include "Testing/UI/UiFixture.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

using AppChooserTest = Testing::UiFixture;

AppCatalog::Entry app(const QString &id, const QString &name, const QString &icon = {}) { return {id, name, icon, {}}; }

QStringList shownNames(const AppChooser &chooser) {
    QStringList names;
    for (int i = 0; i < chooser.list()->count(); ++i)
        if (!chooser.list()->item(i)->isHidden())
            names << chooser.list()->item(i)->text();
    return names;
}

TEST_F(AppChooserTest, SearchNarrowsByNameAndTheChoiceKeepsTheListedOrder) {
    AppChooser chooser({app(u"org.gnome.Evolution"_s, u"Évolution"_s), app(u"XTerm"_s, u"XTerm"_s),
                        app(u"evil"_s, u"<b>x</b> & y"_s)});
    show(chooser, {420, 480});
    QPushButton *ok = chooser.buttons()->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(ok->isEnabled());

    // typed as the user does, ignoring case and accents
    QTest::keyClicks(chooser.searchField(), u"EVO"_s);
    EXPECT_EQ(shownNames(chooser), QStringList{u"Évolution"_s});
    chooser.setSearch({});
    EXPECT_EQ(shownNames(chooser), (QStringList{u"Évolution"_s, u"XTerm"_s, u"<b>x</b> & y"_s}));

    chooser.list()->item(2)->setSelected(true);
    chooser.list()->item(0)->setSelected(true);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(chooser.chosen(), (QStringList{u"org.gnome.Evolution"_s, u"evil"_s}));
    // what the search hides is not chosen
    chooser.setSearch(u"x"_s);
    EXPECT_EQ(chooser.chosen(), QStringList{u"evil"_s});
    EXPECT_TRUE(auditPlainText(chooser));
}

TEST_F(AppChooserTest, IconsAreSmallImagesReadByContent) {
    const QString png = home.path() + u"/icon.svg"_s; // a PNG under a misleading name
    QImage small(16, 16, QImage::Format_ARGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(png, "PNG"));
    const QString large = home.path() + u"/large.png"_s;
    QImage(600, 20, QImage::Format_ARGB32).save(large);
    const QString text = home.path() + u"/notes.png"_s;
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();

    EXPECT_EQ(AppChooser::icon(png, 32).size(), QSize(32, 32));
    EXPECT_TRUE(AppChooser::icon(large, 32).isNull());
    EXPECT_TRUE(AppChooser::icon(text, 32).isNull());
    EXPECT_TRUE(AppChooser::icon({}, 32).isNull());
}

} // namespace
