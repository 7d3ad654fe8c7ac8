#pragma once

// What the local database holds, as its owners describe it: each feature
// hands the core its tables (how to create each, how to carry it across a
// schema version, how to count it, what to prepare on every open), and the
// core creates, migrates and reports them without knowing what they hold.

#include "core/database/table.h"

#include <QLoggingCategory>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace vxgo {

Q_DECLARE_LOGGING_CATEGORY(lcDatabase)

// The SQL of one column in a CREATE TABLE or ADD COLUMN.
std::string columnSql(const ColumnDef& column);

// One table of the local database.
struct TableSchema {
    std::string name;
    // Creates the table when it is missing.
    std::function<void(SqlConnection&)> create;
    // Run when the file has another schema version (never for a new file),
    // inside the migration's transaction and before any table is created:
    // drops a cache, carries rows, adds columns. May be empty.
    std::function<void(SqlConnection&, int fromVersion)> upgrade;
    // Run on every open, after the migration: what changes no column (an
    // index), so the schema version stays. May be empty.
    std::function<void(SqlConnection&)> prepare;
    // Its row count, for the status report.
    std::function<qint64(SqlConnection&)> count;
};

// A table described by T (see TableOps), created and counted as it is, with
// nothing to do across versions.
template <class T>
TableSchema tableSchema() {
    return {T::name, [](SqlConnection& c) { c.executeScript(TableOps<T>::createSql()); }, {}, {},
            [](SqlConnection& c) { return TableOps<T>{c}.count(); }};
}

// A copy of what the service holds: another schema version drops it, and
// the next read fills it again.
template <class T>
TableSchema cacheTableSchema() {
    TableSchema t = tableSchema<T>();
    t.upgrade = [](SqlConnection& c, int) { c.executeScript(std::string("DROP TABLE IF EXISTS ") + T::name); };
    return t;
}

// A table kept across versions gets the columns a newer version added (each
// nullable or with a default, so its rows stay as they were).
template <class T>
void addMissingColumns(SqlConnection& c) {
    if (!c.tableExists(T::name)) return;
    const QStringList present = c.columnsOf(T::name);
    for (const auto& col : T::columns)
        if (!present.contains(QString::fromLatin1(col.name)))
            c.executeScript(std::string("ALTER TABLE \"") + T::name + "\" ADD COLUMN " + columnSql(col));
}

// Every table of one database: the features' parts in the order given, then
// the core's own (the outbox). The order is the order of creation, of the
// migration's steps and of the status report.
class DatabaseSchema {
public:
    // Throws std::invalid_argument when two tables share a name.
    explicit DatabaseSchema(std::initializer_list<std::vector<TableSchema>> featureParts);

    const std::vector<TableSchema>& tables() const { return _tables; }
    bool contains(const std::string& table) const;

private:
    std::vector<TableSchema> _tables;
};

}  // namespace vxgo
