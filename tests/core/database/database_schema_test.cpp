// The core's side of the schema: what features register is created, carried
// and counted in their order, with no feature linked.

#include "core/database/app_database.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>

using namespace vxgo;
using vxgo::test::run;

namespace {

// What the tables' steps did, in order (they run on the database worker).
struct StepLog {
    std::mutex m;
    std::vector<std::string> steps;
    void add(std::string s) {
        std::lock_guard lock(m);
        steps.push_back(std::move(s));
    }
};

// A feature's table with a step that empties it on another schema version
// (or fails there), logged.
TableSchema loggedTable(std::string name, std::shared_ptr<StepLog> log, bool failUpgrade = false) {
    TableSchema t;
    t.name = name;
    t.create = [name](SqlConnection& c) { c.executeScript("CREATE TABLE IF NOT EXISTS \"" + name + "\" (x TEXT)"); };
    t.upgrade = [name, log, failUpgrade](SqlConnection& c, int from) {
        log->add(name + " from " + std::to_string(from));
        if (c.tableExists(name)) c.executeScript("DELETE FROM \"" + name + "\"");
        if (failUpgrade) throw DatabaseException(QStringLiteral("no se pudo migrar"));
    };
    t.count = [name](SqlConnection& c) {
        return std::get<qint64>(c.query("SELECT count(*) FROM \"" + name + "\"").at(0).at(0));
    };
    return t;
}

std::vector<std::string> tableNames(const DatabaseSchema& schema) {
    std::vector<std::string> names;
    for (const auto& t : schema.tables()) names.push_back(t.name);
    return names;
}

int userVersion(const QString& path) {
    return SQLite::Database(path.toStdString()).execAndGet("PRAGMA user_version").getInt();
}

}  // namespace

TEST(DatabaseSchema, FeaturesComeInTheirOrderThenTheOutboxAndNamesAreUnique) {
    auto log = std::make_shared<StepLog>();
    const DatabaseSchema schema({{loggedTable("b", log), loggedTable("a", log)}, {loggedTable("c", log)}});
    EXPECT_EQ(tableNames(schema), (std::vector<std::string>{"b", "a", "c", "outbox_table"}));
    EXPECT_TRUE(schema.contains("outbox_table"));
    EXPECT_FALSE(schema.contains("sites_table"));
    EXPECT_EQ(tableNames(DatabaseSchema({})), std::vector<std::string>{"outbox_table"});

    EXPECT_THROW(DatabaseSchema({{loggedTable("a", log)}, {loggedTable("a", log)}}), std::invalid_argument);
    EXPECT_THROW(DatabaseSchema({{loggedTable("outbox_table", log)}}), std::invalid_argument);
}

TEST(DatabaseSchema, OnlyAnotherVersionRunsTheStepsInOrderAndAllOrNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vx_go.sqlite"));
    {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec("CREATE TABLE a (x TEXT)");
        raw.exec("INSERT INTO a VALUES ('cached')");
        raw.exec("PRAGMA user_version = 3");
    }
    auto log = std::make_shared<StepLog>();

    // A step that fails undoes the steps before it and leaves the version:
    // the next open tries again from the same file.
    {
        AppDatabase db(openConnectionAt(path, DatabaseSchema({{loggedTable("a", log), loggedTable("b", log, true)}})));
        EXPECT_THROW(run(db.outboxTable.count()), DatabaseException);
        run(db.close());
    }
    EXPECT_EQ(log->steps, (std::vector<std::string>{"a from 3", "b from 3"}));
    EXPECT_EQ(userVersion(path), 3);
    EXPECT_EQ(SQLite::Database(path.toStdString()).execAndGet("SELECT count(*) FROM a").getInt(), 1);

    log->steps.clear();
    {
        AppDatabase db(openConnectionAt(path, DatabaseSchema({{loggedTable("a", log), loggedTable("b", log)}})));
        EXPECT_EQ(run(db.outboxTable.count()), 0);
        EXPECT_EQ(run(db.table<OutboxTable>().count()), 0);
        run(db.close());
    }
    EXPECT_EQ(log->steps, (std::vector<std::string>{"a from 3", "b from 3"}));
    EXPECT_EQ(userVersion(path), AppDatabase::schemaVersion);

    // At the current version nothing is carried again; a new file has
    // nothing to carry.
    log->steps.clear();
    {
        AppDatabase again(openConnectionAt(path, DatabaseSchema({{loggedTable("a", log), loggedTable("b", log)}})));
        AppDatabase fresh(
            openConnectionAt(dir.filePath(QStringLiteral("new.sqlite")), DatabaseSchema({{loggedTable("a", log)}})));
        run(again.outboxTable.count());
        run(fresh.outboxTable.count());
        run(again.close());
        run(fresh.close());
    }
    EXPECT_TRUE(log->steps.empty());
    SQLite::Database created(dir.filePath(QStringLiteral("new.sqlite")).toStdString());
    EXPECT_TRUE(created.tableExists("a"));
    EXPECT_TRUE(created.tableExists("outbox_table"));
}
