#include "Tavlo/Store/AppStore.h"

#include "Testing/ManualClock.h"
#include "Testing/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Item = AppStore::HistoryItem;
using Replacement = AppStore::Replacement;
using Snippet = AppStore::Snippet;

QString q(const char *utf8) { return QString::fromUtf8(utf8); }

Shortcut option(int keyCode, const char *key) { return {keyCode, Shortcut::option, q(key)}; }

Item item(int n, Item::Kind kind = Item::Kind::dictation) {
    Item i;
    i.id = QUuid::createUuid();
    i.date = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(n);
    i.kind = kind;
    i.text = QStringLiteral("item %1").arg(n);
    return i;
}

Transform custom(const char *name, std::optional<Shortcut> shortcut = std::nullopt) {
    return Transform::custom(q(name), shortcut);
}

class StoreEditTest : public Testing::TempHomeTest {
protected:
    void edit(auto change) {
        AppStore::Settings s = store.settings();
        change(s);
        store.setSettings(s);
    }
    QStringList transformIDs() const {
        QStringList ids;
        for (const Transform &t : store.settings().transforms)
            ids.append(t.id);
        return ids;
    }

    ManualClock clock;
    AppStore store{clock};
};

// ---- history ----

TEST_F(StoreEditTest, RecordKeepsTheFiftyNewest) {
    QList<Item> recorded;
    for (int n = 0; n < 51; ++n) {
        recorded.prepend(item(n));
        store.record(recorded.first());
    }
    ASSERT_EQ(store.history().size(), 50);
    EXPECT_EQ(store.history(), recorded.mid(0, 50));
    EXPECT_EQ(store.history().last().text, q("item 1")); // the first one recorded is gone
}

TEST_F(StoreEditTest, RecordDoesNothingWhileHistoryIsOff) {
    edit([](auto &s) { s.keepHistory = false; });
    clock.advance(AppStore::saveDelay);
    store.record(item(1));
    EXPECT_TRUE(store.history().isEmpty());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(StoreEditTest, LastDictationSkipsTransforms) {
    EXPECT_FALSE(store.lastDictation());
    store.record(item(1, Item::Kind::transform));
    EXPECT_FALSE(store.lastDictation());
    store.record(item(2));
    store.record(item(3, Item::Kind::transform));
    EXPECT_EQ(store.lastDictation(), q("item 2"));
}

TEST_F(StoreEditTest, DeleteHistoryRemovesEveryItemWithTheId) {
    const Item a = item(1), b = item(2);
    Item twin = item(3);
    twin.id = a.id;
    store.setHistory({a, b, twin});
    store.deleteHistory(a);
    EXPECT_EQ(store.history(), QList<Item>{b});
    store.clearHistory();
    EXPECT_TRUE(store.history().isEmpty());
}

// ---- transforms ----

TEST_F(StoreEditTest, UpdateReplacesInPlaceOrAppends) {
    Transform polish = Transform::polish();
    polish.name = q("Tidy");
    store.update(polish);
    EXPECT_EQ(transformIDs(), (QStringList{q("polish"), q("prompt-engineer")}));
    EXPECT_EQ(store.transform(q("polish"))->name, q("Tidy"));

    const Transform mine = custom("Mine");
    store.update(mine);
    EXPECT_EQ(transformIDs(), (QStringList{q("polish"), q("prompt-engineer"), mine.id}));
    EXPECT_EQ(store.transform(mine.id), mine);
    EXPECT_FALSE(store.transform(q("missing")));
}

TEST_F(StoreEditTest, DeletingTheAutomaticTransformTurnsAutoApplyOff) {
    const Transform mine = custom("Mine");
    const Transform other = custom("Other");
    store.update(mine);
    store.update(other);
    edit([&](auto &s) {
        s.autoApply = true;
        s.autoApplyID = mine.id;
    });

    store.deleteTransform(other);
    EXPECT_TRUE(store.settings().autoApply);
    EXPECT_EQ(store.settings().autoApplyID, mine.id);

    // passing an element of the list that is about to lose it
    store.deleteTransform(store.settings().transforms[2]);
    EXPECT_EQ(transformIDs(), (QStringList{q("polish"), q("prompt-engineer")}));
    EXPECT_FALSE(store.settings().autoApply);
    EXPECT_EQ(store.settings().autoApplyID, q("polish"));

    // the automatic one is reset even when no transform has the id any more
    edit([&](auto &s) {
        s.autoApply = true;
        s.autoApplyID = mine.id;
    });
    store.deleteTransform(mine);
    EXPECT_FALSE(store.settings().autoApply);
    EXPECT_EQ(store.settings().autoApplyID, q("polish"));
}

TEST_F(StoreEditTest, ResetRestoresTheBuiltInsAndKeepsCustomTransforms) {
    const Transform mine = custom("Mine", option(23, "5"));
    edit([&](auto &s) {
        s.transforms[0].name = q("Tidy");
        s.transforms[1].shortcut = option(23, "5");
        // a stray copy of a built-in kind goes too, whatever its id
        Transform stray = Transform::polish();
        stray.id = q("old-polish");
        s.transforms = {mine, s.transforms[1], stray, s.transforms[0]};
        s.autoApply = true;
        s.autoApplyID = q("prompt-engineer");
    });
    store.resetTransforms();
    EXPECT_EQ(store.settings().transforms, (QList<Transform>{Transform::polish(), Transform::promptEngineer(), mine}));
    EXPECT_TRUE(store.settings().autoApply);
    EXPECT_EQ(store.settings().autoApplyID, q("prompt-engineer"));
}

TEST_F(StoreEditTest, ResetGivesABuiltInItsShortcutOnlyWhileYourOwnDontHoldIt) {
    const Transform mine = custom("Mine", option(18, "1"));
    edit([&](auto &s) {
        // the built-ins' keys swapped, and Alt+1 taken by one of the user's
        s.transforms[0].shortcut = option(19, "2");
        s.transforms[1].shortcut = std::nullopt;
        s.transforms.append(mine);
    });
    store.resetTransforms();
    Transform polish = Transform::polish();
    polish.shortcut.reset();
    EXPECT_EQ(store.settings().transforms, (QList<Transform>{polish, Transform::promptEngineer(), mine}));

    // once the key is free again, a reset brings it back
    Transform moved = mine;
    moved.shortcut = option(20, "3");
    store.update(moved);
    store.resetTransforms();
    EXPECT_EQ(store.settings().transforms, (QList<Transform>{Transform::polish(), Transform::promptEngineer(), moved}));
}

TEST_F(StoreEditTest, FreeShortcutIsTheFirstUnusedOptionDigit) {
    EXPECT_EQ(store.freeShortcut(), option(20, "3"));
    store.update(custom("Three", option(20, "3")));
    EXPECT_EQ(store.freeShortcut(), option(21, "4"));
    // same key, other label: not the same shortcut
    store.update(custom("Odd", Shortcut{21, Shortcut::option, q("$")}));
    EXPECT_EQ(store.freeShortcut(), option(21, "4"));

    const Shortcut digits[] = {option(21, "4"), option(23, "5"), option(22, "6"),
                               option(26, "7"), option(28, "8"), option(25, "9")};
    for (const Shortcut &d : digits) {
        const std::optional<Shortcut> free = store.freeShortcut();
        ASSERT_TRUE(free);
        EXPECT_EQ(*free, d);
        store.update(custom("Taken", free));
    }
    EXPECT_FALSE(store.freeShortcut());
}

TEST_F(StoreEditTest, OwnerOfAShortcut) {
    const Shortcut viewChanges = Shortcut::viewChanges();
    for (const char *except : {"", "polish", "view-changes"}) {
        const std::optional<Transform> owner = store.owner(viewChanges, q(except));
        ASSERT_TRUE(owner) << except;
        EXPECT_EQ(owner->id, q("view-changes"));
        EXPECT_EQ(owner->name, q("View changes"));
        EXPECT_EQ(owner->kind, Transform::Kind::custom);
        EXPECT_EQ(owner->shortcut, viewChanges);
        EXPECT_FALSE(store.transform(q("view-changes")));
    }
    EXPECT_EQ(store.owner(option(18, "1"), q("prompt-engineer"))->id, q("polish"));
    EXPECT_FALSE(store.owner(option(18, "1"), q("polish")));
    EXPECT_FALSE(store.owner(option(20, "3"), q("")));
    // all three fields count
    EXPECT_FALSE(store.owner(Shortcut{18, Shortcut::option | Shortcut::shift, q("1")}, q("")));
}

TEST_F(StoreEditTest, BuiltInIsTheShippedStateOfPolishAndPromptEngineerOnly) {
    Transform polish = Transform::polish();
    polish.name = q("Tidy");
    EXPECT_EQ(AppStore::builtIn(polish), Transform::polish());
    EXPECT_EQ(AppStore::builtIn(Transform::promptEngineer()), Transform::promptEngineer());
    EXPECT_FALSE(AppStore::builtIn(custom("Mine")));
    EXPECT_FALSE(AppStore::builtIn(Transform::cleanup()));
}

// ---- dictionary ----

// The same rules hold for replacements and snippets; each case runs on both.
struct DictionaryKind {
    const char *name;
    void (*save)(AppStore &, const QString &, const QString &, const std::optional<QStringList> &replacing);
    void (*remove)(AppStore &, const QString &key);
    QList<QStringList> (*entries)(const AppStore &);
};

const DictionaryKind kinds[] = {
    {"replacements",
     [](AppStore &s, const QString &a, const QString &b, const std::optional<QStringList> &r) {
         s.saveReplacement(a, b, r ? std::optional<Replacement>(Replacement{r->at(0), r->at(1)}) : std::nullopt);
     },
     [](AppStore &s, const QString &key) {
         s.removeReplacement({key, QString()});
     },
     [](const AppStore &s) {
         QList<QStringList> out;
         for (const Replacement &r : s.settings().replacements)
             out.append({r.spoken, r.written});
         return out;
     }},
    {"snippets",
     [](AppStore &s, const QString &a, const QString &b, const std::optional<QStringList> &r) {
         s.saveSnippet(a, b, r ? std::optional<Snippet>(Snippet{r->at(0), r->at(1)}) : std::nullopt);
     },
     [](AppStore &s, const QString &key) {
         s.removeSnippet({key, QString()});
     },
     [](const AppStore &s) {
         QList<QStringList> out;
         for (const Snippet &e : s.settings().snippets)
             out.append({e.cue, e.text});
         return out;
     }},
};

class StoreDictionaryTest : public StoreEditTest, public ::testing::WithParamInterface<DictionaryKind> {};

TEST_P(StoreDictionaryTest, SavesTrimmedEntriesAtTheFront) {
    const DictionaryKind &k = GetParam();
    k.save(store, q("  gee pee tee \n"), q("\tGPT "), std::nullopt);
    k.save(store, q("my address"), q("12 Harbour Street\nLeith"), std::nullopt);
    EXPECT_EQ(k.entries(store),
              (QList<QStringList>{{q("my address"), q("12 Harbour Street\nLeith")}, {q("gee pee tee"), q("GPT")}}));

    // the same spoken form in another case or spacing replaces the entry and moves it up
    k.save(store, q("Gee  Pee Tee"), q("ChatGPT"), std::nullopt);
    EXPECT_EQ(k.entries(store), (QList<QStringList>{{q("Gee  Pee Tee"), q("ChatGPT")},
                                                    {q("my address"), q("12 Harbour Street\nLeith")}}));
}

TEST_P(StoreDictionaryTest, BlankInputChangesNothing) {
    const DictionaryKind &k = GetParam();
    k.save(store, q("a"), q("b"), std::nullopt);
    clock.advance(AppStore::saveDelay);
    int calls = 0;
    store.onSettingsChanged = [&] { ++calls; };
    k.save(store, q("   "), q("text"), std::nullopt);
    k.save(store, q("cue"), q(" \n\t"), std::nullopt);
    k.save(store, q(""), q(""), QStringList{q("a"), q("b")});
    EXPECT_EQ(k.entries(store), (QList<QStringList>{{q("a"), q("b")}}));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_P(StoreDictionaryTest, EditingRenamesTheEntryAndMovesItUp) {
    const DictionaryKind &k = GetParam();
    k.save(store, q("alpha"), q("A"), std::nullopt);
    k.save(store, q("beta"), q("B"), std::nullopt);
    // editing alpha into gamma drops alpha, and gamma goes first
    k.save(store, q("gamma"), q("G"), QStringList{q("ALPHA"), q("A")});
    EXPECT_EQ(k.entries(store), (QList<QStringList>{{q("gamma"), q("G")}, {q("beta"), q("B")}}));
    // renaming onto another entry's spoken form replaces that one too
    k.save(store, q("beta"), q("G2"), QStringList{q("gamma"), q("G")});
    EXPECT_EQ(k.entries(store), (QList<QStringList>{{q("beta"), q("G2")}}));
}

TEST_P(StoreDictionaryTest, RemovesByIdentity) {
    const DictionaryKind &k = GetParam();
    k.save(store, q("don't know"), q("dunno"), std::nullopt);
    k.save(store, q("keep"), q("kept"), std::nullopt);
    k.remove(store, q("DON\u2019T  KNOW"));
    EXPECT_EQ(k.entries(store), (QList<QStringList>{{q("keep"), q("kept")}}));
}

INSTANTIATE_TEST_SUITE_P(Both, StoreDictionaryTest, ::testing::ValuesIn(kinds),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
