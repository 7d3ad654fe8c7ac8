#pragma once

// Typed access to one table: rows come back as row records, writes take
// partial rows. SQL text is built only from the table's own column names;
// every value travels as a bound parameter.

#include "core/database/database_worker.h"
#include "core/database/sql_value.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vxgo {

// A field of a partial row: absent, or present with a value (present with no
// value for a nullable column means NULL).
template <class T>
class Value {
public:
    Value() = default;
    template <class U>
        requires std::is_constructible_v<T, U&&>
    Value(U&& v) : _v(T(std::forward<U>(v))) {}  // NOLINT: implicit by design

    static Value absent() { return Value(); }
    bool present() const { return _v.has_value(); }
    const T& get() const { return *_v; }
    bool operator==(const Value&) const = default;

private:
    std::optional<T> _v;
};

enum class SqlType { Text, Integer, Real, Boolean, DateTime };

struct ColumnDef {
    const char* name;
    SqlType type;
    bool nullable = false;
    const char* defaultSql = nullptr;  // SQL literal of the default
    bool primaryKey = false;
    bool autoIncrement = false;

    constexpr bool required() const { return !nullable && !defaultSql && !autoIncrement; }
};

struct Predicate {
    std::string sql;
    std::vector<SqlValue> args;

    friend Predicate operator&&(Predicate a, Predicate b) {
        a.sql = "(" + a.sql + ") AND (" + b.sql + ")";
        a.args.insert(a.args.end(), b.args.begin(), b.args.end());
        return a;
    }
};

struct OrderTerm {
    std::string sql;
};

// A column of type T, for predicates and orderings.
template <class T>
struct Column {
    const char* name;

    std::string quoted() const { return std::string("\"") + name + "\""; }
    Predicate equals(const T& v) const { return {quoted() + " = ?", {encodeSql(v)}}; }
    Predicate notEquals(const T& v) const { return {quoted() + " IS NOT ?", {encodeSql(v)}}; }
    Predicate isNull() const { return {quoted() + " IS NULL", {}}; }
    Predicate isNotNull() const { return {quoted() + " IS NOT NULL", {}}; }
    Predicate atLeast(const T& v) const { return {quoted() + " >= ?", {encodeSql(v)}}; }
    Predicate atMost(const T& v) const { return {quoted() + " <= ?", {encodeSql(v)}}; }
    Predicate lessThan(const T& v) const { return {quoted() + " < ?", {encodeSql(v)}}; }
    OrderTerm asc() const { return {quoted() + " ASC"}; }
    OrderTerm desc() const { return {quoted() + " DESC"}; }
};

std::string createTableSql(const char* table, const ColumnDef* columns, std::size_t count);
[[noreturn]] void throwMissingRequired(const char* table, const char* column);
[[noreturn]] void throwRowCount(const char* table, std::size_t count);

// Synchronous operations on one table, for use on the database worker (inside
// a transaction, or wrapped by TableHandle).
//
// A table description T provides: Row, Companion, `name`, `columns` (array of
// ColumnDef in column order), `rowFields()` and `companionFields()` (tuples of
// member pointers in the same order).
template <class T>
struct TableOps {
    using Row = typename T::Row;
    using Companion = typename T::Companion;
    static constexpr std::size_t N = std::tuple_size_v<decltype(T::columns)>;

    SqlConnection& c;

    static std::string createSql() { return createTableSql(T::name, T::columns.data(), N); }

    static std::string selectList() {
        std::string s;
        for (std::size_t i = 0; i < N; ++i) {
            if (i) s += ", ";
            s += std::string("\"") + T::columns[i].name + "\"";
        }
        return s;
    }

    static Row decode(const SqlRow& values) {
        Row row{};
        std::size_t i = 0;
        std::apply([&](auto... field) { ((decodeSql(values.at(i), row.*field, T::columns[i].name), ++i), ...); },
                   T::rowFields());
        return row;
    }

    // Present fields of a partial row as (column index, value).
    static std::vector<std::pair<std::size_t, SqlValue>> present(const Companion& p) {
        std::vector<std::pair<std::size_t, SqlValue>> out;
        std::size_t i = 0;
        auto take = [&](const auto& value) {
            if (value.present()) out.emplace_back(i, encodeSql(value.get()));
            ++i;
        };
        std::apply([&](auto... field) { (take(p.*field), ...); }, T::companionFields());
        return out;
    }

    QList<Row> select(const std::optional<Predicate>& where = std::nullopt,
                      const std::vector<OrderTerm>& orderBy = {},
                      std::optional<int> limit = std::nullopt) {
        std::string sql = "SELECT " + selectList() + " FROM \"" + T::name + "\"";
        std::vector<SqlValue> args;
        if (where) {
            sql += " WHERE " + where->sql;
            args = where->args;
        }
        for (std::size_t i = 0; i < orderBy.size(); ++i)
            sql += (i ? ", " : " ORDER BY ") + orderBy[i].sql;
        if (limit) {
            sql += " LIMIT ?";
            args.emplace_back(qint64(*limit));
        }
        QList<Row> rows;
        for (const auto& values : c.query(sql, args)) rows.append(decode(values));
        return rows;
    }

    std::optional<Row> getSingleOrNone(const Predicate& where) {
        auto rows = select(where, {}, 2);
        if (rows.size() > 1) throwRowCount(T::name, rows.size());
        if (rows.isEmpty()) return std::nullopt;
        return rows.first();
    }

    Row getSingle(const Predicate& where) {
        auto rows = select(where, {}, 2);
        if (rows.size() != 1) throwRowCount(T::name, rows.size());
        return rows.first();
    }

    // Answers the new row's rowid.
    qint64 insert(const Companion& p) {
        const auto fields = present(p);
        for (std::size_t i = 0; i < N; ++i) {
            if (!T::columns[i].required()) continue;
            const bool given = std::any_of(fields.begin(), fields.end(), [&](auto& f) { return f.first == i; });
            if (!given) throwMissingRequired(T::name, T::columns[i].name);
        }
        std::string names, marks;
        std::vector<SqlValue> args;
        for (const auto& [i, v] : fields) {
            if (!args.empty()) {
                names += ", ";
                marks += ", ";
            }
            names += std::string("\"") + T::columns[i].name + "\"";
            marks += "?";
            args.push_back(v);
        }
        std::string sql = "INSERT INTO \"" + std::string(T::name) + "\"";
        sql += args.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + marks + ")";
        c.execute(sql, args);
        return c.lastInsertRowId();
    }

    // Inserts each row, or updates the row with the same primary key with the
    // given fields; all or nothing.
    void upsertAll(const QList<Companion>& rows) {
        c.atomically([&] {
            for (const auto& p : rows) upsert(p);
        });
    }

    // Writes only the present fields, on every matching row.
    qint64 update(const Predicate& where, const Companion& p) {
        const auto fields = present(p);
        if (fields.empty()) return 0;
        std::string sets;
        std::vector<SqlValue> args;
        for (const auto& [i, v] : fields) {
            if (!args.empty()) sets += ", ";
            sets += std::string("\"") + T::columns[i].name + "\" = ?";
            args.push_back(v);
        }
        args.insert(args.end(), where.args.begin(), where.args.end());
        return c.execute("UPDATE \"" + std::string(T::name) + "\" SET " + sets + " WHERE " + where.sql, args);
    }

    qint64 remove(const Predicate& where) {
        return c.execute("DELETE FROM \"" + std::string(T::name) + "\" WHERE " + where.sql, where.args);
    }

    qint64 count(const std::optional<Predicate>& where = std::nullopt) {
        std::string sql = "SELECT count(*) FROM \"" + std::string(T::name) + "\"";
        std::vector<SqlValue> args;
        if (where) {
            sql += " WHERE " + where->sql;
            args = where->args;
        }
        return std::get<qint64>(c.query(sql, args).at(0).at(0));
    }

private:
    // An existing row takes only the given fields (its other columns may be
    // required ones the partial row leaves out); a new row is a plain insert.
    void upsert(const Companion& p) {
        static_assert(T::columns[0].primaryKey, "the primary key is the first column");
        const auto fields = present(p);
        if (fields.empty() || fields.front().first != 0) throwMissingRequired(T::name, T::columns[0].name);
        const Predicate samePk{std::string("\"") + T::columns[0].name + "\" = ?", {fields.front().second}};
        if (fields.size() > 1) {
            Companion change = p;
            change.*std::get<0>(T::companionFields()) = {};  // the key itself is not rewritten
            if (update(samePk, change) > 0) return;
        } else if (count(samePk) > 0) {
            return;
        }
        insert(p);
    }
};

// Awaits a worker job. Kept apart from the functions that build the job, so
// jobs are built in ordinary functions and only the waiting happens in a
// coroutine (see "Coroutines and GCC 12" in the README).
template <class R>
QCoro::Task<R> awaitFuture(DbResult<R> result) {
    if constexpr (std::is_void_v<R>)
        co_await result;
    else
        co_return co_await result;
}

// The same operations, asynchronous: each runs on the database worker.
template <class T>
class TableHandle {
public:
    using Row = typename T::Row;
    using Companion = typename T::Companion;

    explicit TableHandle(DatabaseWorker* worker) : _worker(worker) {}

    // Synchronous access inside a transaction.
    static TableOps<T> in(SqlConnection& c) { return TableOps<T>{c}; }

    QCoro::Task<QList<Row>> select(std::optional<Predicate> where = std::nullopt,
                                   std::vector<OrderTerm> orderBy = {},
                                   std::optional<int> limit = std::nullopt) const {
        return awaitFuture(_worker->post([where = std::move(where), orderBy = std::move(orderBy),
                                          limit](SqlConnection& c) { return in(c).select(where, orderBy, limit); }));
    }
    QCoro::Task<Row> getSingle(Predicate where) const {
        return awaitFuture(_worker->post([where = std::move(where)](SqlConnection& c) { return in(c).getSingle(where); }));
    }
    QCoro::Task<std::optional<Row>> getSingleOrNone(Predicate where) const {
        return awaitFuture(_worker->post(
            [where = std::move(where)](SqlConnection& c) { return in(c).getSingleOrNone(where); }));
    }
    QCoro::Task<qint64> insert(Companion row) const {
        return awaitFuture(_worker->post([row = std::move(row)](SqlConnection& c) { return in(c).insert(row); }));
    }
    QCoro::Task<> upsertAll(QList<Companion> rows) const {
        return awaitFuture(_worker->post([rows = std::move(rows)](SqlConnection& c) { in(c).upsertAll(rows); }));
    }
    QCoro::Task<qint64> update(Predicate where, Companion row) const {
        return awaitFuture(_worker->post(
            [where = std::move(where), row = std::move(row)](SqlConnection& c) { return in(c).update(where, row); }));
    }
    QCoro::Task<qint64> remove(Predicate where) const {
        return awaitFuture(_worker->post([where = std::move(where)](SqlConnection& c) { return in(c).remove(where); }));
    }
    QCoro::Task<qint64> count(std::optional<Predicate> where = std::nullopt) const {
        return awaitFuture(_worker->post([where = std::move(where)](SqlConnection& c) { return in(c).count(where); }));
    }

private:
    DatabaseWorker* _worker;
};

}  // namespace vxgo
