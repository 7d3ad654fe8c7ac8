// A list on screen changes only what differs: the rows a view already has
// keep their delegates, and the model's signals always describe the change
// correctly (the item-model tester checks every signal as it comes).

#include "core/models/keyed_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vxgo;

namespace {

// Rows are written as short strings, "c2" being the row with id c and label 2, and are turned into
// maps for the model and back into a string for comparison. The table test fills a model, attaches
// counters, sets the second list and then checks both the final rows and how many signals led
// there. The counters must be attached between the two calls, or the first fill would be counted
// too.
QList<QVariantMap> rowsOf(const QString& spec) {
    // "a1 b1 c2": key and value per row.
    QList<QVariantMap> rows;
    // Skipping empty parts makes "" mean no rows; otherwise it would give one row with an empty
    // key.
    for (const auto& word : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        rows.append({{QStringLiteral("id"), word.left(1)}, {QStringLiteral("label"), word.mid(1)}});
    return rows;
}

QString specOf(const KeyedListModel& model) {
    QStringList words;
    for (int i = 0; i < model.count(); ++i) {
        const QModelIndex index = model.index(i);
        // Roles are numbered from Qt::UserRole in the order the constructor lists them, so id
        // comes first and label second.
        words << model.data(index, Qt::UserRole).toString() + model.data(index, Qt::UserRole + 1).toString();
    }
    return words.join(QLatin1Char(' '));
}

// These count signals, not rows: removing b and c together adds one to removed.
struct Counts {
    int inserted = 0, removed = 0, moved = 0, changed = 0, reset = 0;
};

}  // namespace

TEST(KeyedListModel, SettingRowsSignalsOnlyWhatDiffers) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        int inserted, removed, moved, changed;
    };
    // In "everything new", a and b leave as one range while c and d arrive one at a time, hence 2
    // insertions and 1 removal. With a twice in the old rows, the result is a1 with no change
    // signalled, so the first a survives and a2 goes.
    const Case cases[] = {
        {"the same rows again", "a1 b1 c1", "a1 b1 c1", 0, 0, 0, 0},
        {"one value changed", "a1 b1 c1", "a1 b2 c1", 0, 0, 0, 1},
        {"a row added on top (a new record)", "b1 c1", "a1 b1 c1", 1, 0, 0, 0},
        {"a row gone from the middle", "a1 b1 c1", "a1 c1", 0, 1, 0, 0},
        {"two neighbours gone in one step", "a1 b1 c1 d1", "a1 d1", 0, 1, 0, 0},
        {"a row moved up and changed", "a1 b1 c1", "c2 a1 b1", 0, 0, 1, 1},
        {"everything new", "a1 b1", "c1 d1", 2, 1, 0, 0},
        {"from empty", "", "a1 b1", 2, 0, 0, 0},
        {"to empty", "a1 b1", "", 0, 1, 0, 0},
        {"a key twice in the old rows", "a1 a2 b1", "a1 b1", 0, 1, 1, 0},
        {"a key twice in the new rows", "a1 b1", "a1 b1 a1", 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        KeyedListModel model({"id", "label"}, "id");
        // The tester is attached before the first fill, so that is checked as well. In Fatal mode
        // a wrong signal ends the whole test program.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(rowsOf(QString::fromLatin1(c.before)));
        Counts n;
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++n.inserted; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++n.removed; });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { ++n.moved; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++n.changed; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++n.reset; });
        QSignalSpy counted(&model, &KeyedListModel::countChanged);

        model.setRows(rowsOf(QString::fromLatin1(c.after)));

        EXPECT_EQ(specOf(model), QString::fromLatin1(c.after)) << c.name;
        EXPECT_EQ(n.inserted, c.inserted) << c.name;
        EXPECT_EQ(n.removed, c.removed) << c.name;
        EXPECT_EQ(n.moved, c.moved) << c.name;
        EXPECT_EQ(n.changed, c.changed) << c.name;
        EXPECT_EQ(n.reset, 0) << c.name;
        // What matters is the size before and after, not the steps between: "everything new"
        // removes two rows and adds two, and must not announce a new count.
        const bool countDiffers =
            rowsOf(QString::fromLatin1(c.before)).size() != rowsOf(QString::fromLatin1(c.after)).size();
        EXPECT_EQ(counted.size(), countDiffers ? 1 : 0) << c.name;
    }
}

TEST(KeyedListModel, RolesReadByNameAndARowAsAWhole) {
    KeyedListModel model({"id", "label"}, "id");
    model.setRows(rowsOf(QStringLiteral("a1 b2")));
    EXPECT_EQ(model.roleNames().value(Qt::UserRole + 1), QByteArray("label"));
    EXPECT_EQ(model.get(1).value(QStringLiteral("label")).toString(), QStringLiteral("2"));
    // An index past the end gives an empty map.
    EXPECT_TRUE(model.get(2).isEmpty());
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());

    QSignalSpy loading(&model, &KeyedListModel::loadingChanged);
    model.setLoading(true);
    // Setting the value it already has must stay silent, so two calls give one signal.
    model.setLoading(true);
    EXPECT_TRUE(model.loading());
    EXPECT_EQ(loading.size(), 1);
}
