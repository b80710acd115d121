#include "Tavlo/UI/Controls/KeyedRows.h"
#include "Tavlo/UI/Controls/TextField.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class KeyedRowsTest : public ::testing::Test {
protected:
    KeyedRowsTest() {
        auto *header = new QLabel(u"Header"_s, &host);
        layout->addWidget(header);
    }

    QWidget *makeRow(const QString &key) {
        auto *row = new QWidget;
        row->setObjectName(key);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->addWidget(new QLabel(key, row));
        auto *field = new TextField(row);
        field->setObjectName(u"field"_s);
        rowLayout->addWidget(field);
        return row;
    }

    QStringList order() const {
        QStringList names;
        for (int i = 1; i < layout->count(); ++i)
            names.append(layout->itemAt(i)->widget()->objectName());
        return names;
    }

    QWidget host;
    QVBoxLayout *layout = new QVBoxLayout(&host);
    KeyedRows<QString> rows{layout, [this](const QString &key) { return makeRow(key); }, 1};
};

} // namespace

TEST_F(KeyedRowsTest, KeepsRowsMakesNewOnesAndDeletesTheGone) {
    rows.reconcile({u"a"_s, u"b"_s, u"c"_s});
    host.show();
    const QPointer<QWidget> a = rows.rowFor(u"a"_s);
    const QPointer<QWidget> b = rows.rowFor(u"b"_s);
    const QPointer<QWidget> c = rows.rowFor(u"c"_s);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(rows.madeCount(), 3);

    auto *field = a->findChild<TextField *>(u"field"_s);
    QApplication::setActiveWindow(&host);
    field->setFocus();
    field->setText(u"hello world"_s);
    field->setCursorPosition(5);

    rows.reconcile({u"c"_s, u"a"_s, u"d"_s});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rows.rowFor(u"a"_s), a.data());
    EXPECT_EQ(rows.rowFor(u"c"_s), c.data());
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(rows.rowFor(u"b"_s), nullptr);
    EXPECT_EQ(rows.madeCount(), 4); // d, once
    EXPECT_EQ(rows.deletedCount(), 1);
    EXPECT_EQ(order(), (QStringList{u"c"_s, u"a"_s, u"d"_s}));
    EXPECT_EQ(layout->itemAt(0)->widget()->objectName(), QString()); // the header stays first

    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->text(), u"hello world"_s);
    EXPECT_EQ(field->cursorPosition(), 5);

    // the same keys again change nothing
    rows.reconcile({u"c"_s, u"a"_s, u"d"_s});
    EXPECT_EQ(rows.madeCount(), 4);
    EXPECT_EQ(rows.deletedCount(), 1);
}

TEST_F(KeyedRowsTest, EmptiesRefillsAndIgnoresRepeatedKeys) {
    rows.reconcile({u"x"_s, u"y"_s, u"x"_s});
    EXPECT_EQ(order(), (QStringList{u"x"_s, u"y"_s}));
    EXPECT_EQ(rows.madeCount(), 2);
    rows.reconcile({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(layout->count(), 1);
    EXPECT_EQ(rows.deletedCount(), 2);
    rows.reconcile({u"y"_s});
    EXPECT_EQ(order(), (QStringList{u"y"_s}));
    EXPECT_EQ(rows.madeCount(), 3);
}

TEST_F(KeyedRowsTest, ParkedRowsWaitHiddenForTheirKeyUntilDiscarded) {
    rows.setParksGoneRows(true);
    rows.reconcile({u"a"_s, u"b"_s});
    host.show();
    const QPointer<QWidget> a = rows.rowFor(u"a"_s);

    rows.reconcile({u"b"_s});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(a.isNull());
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(order(), QStringList{u"b"_s});
    EXPECT_EQ(rows.rowFor(u"a"_s), nullptr);

    rows.reconcile({u"b"_s, u"a"_s});
    EXPECT_EQ(rows.rowFor(u"a"_s), a.data());
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(order(), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(rows.madeCount(), 2);

    // turning parking off lets the waiting rows go, and gone keys are deleted again
    rows.reconcile({u"b"_s});
    rows.setParksGoneRows(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
    rows.reconcile({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(rows.parked().isEmpty());
    EXPECT_EQ(rows.deletedCount(), 2);
    EXPECT_EQ(layout->count(), 1);
}

// As many keys as there are rows: kept rows only move, whatever else the keys do.
TEST_F(KeyedRowsTest, SameCountOfKeysMovesKeptRowsAndSettlesTheRest) {
    const struct {
        QStringList keys;
        QStringList order;
        int made;
        int deleted;
    } cases[] = {
        {{u"c"_s, u"a"_s, u"b"_s}, {u"c"_s, u"a"_s, u"b"_s}, 0, 0},
        {{u"b"_s, u"c"_s, u"a"_s}, {u"b"_s, u"c"_s, u"a"_s}, 0, 0},
        {{u"a"_s, u"a"_s, u"b"_s}, {u"a"_s, u"b"_s}, 0, 1},
        {{u"b"_s, u"a"_s, u"b"_s}, {u"b"_s, u"a"_s}, 0, 1},
        {{u"a"_s, u"b"_s, u"d"_s}, {u"a"_s, u"b"_s, u"d"_s}, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys.join(u',').toStdString());
        KeyedRows<QString> fresh{layout, [this](const QString &key) { return makeRow(key); }, 1};
        fresh.reconcile({u"a"_s, u"b"_s, u"c"_s});
        QHash<QString, QPointer<QWidget>> before;
        for (const QString &key : {u"a"_s, u"b"_s, u"c"_s})
            before.insert(key, fresh.rowFor(key));
        fresh.reconcile(c.keys);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(fresh.madeCount(), 3 + c.made);
        EXPECT_EQ(fresh.deletedCount(), c.deleted);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(fresh.rowFor(it.key()), it.value().data()) << it.key().toStdString();
        fresh.reconcile({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
