/*
 * Wraps one SQLite connection and turns SQLite errors from opening and running SQL into
 * DatabaseException. Calls with arguments go through a cache of prepared statements as prepare,
 * bind, step and reset, while scripts skip the cache. Transactions nest through a depth counter
 * kept in the connection, so calls from different threads must not interleave.
 */
#include "core/database/sql_connection.h"

#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <unordered_map>

namespace vxgo {

void throwBadColumn(const char* column, const char* expected) {
    throw DatabaseException(QStringLiteral("Valor inesperado en la columna \"%1\" (se esperaba %2)")
                                .arg(QLatin1String(column), QLatin1String(expected)));
}

namespace {

[[noreturn]] void rethrowSqlite(const SQLite::Exception& e) {
    throw DatabaseException(QStringLiteral("Error de la base de datos local: %1")
                                .arg(QString::fromUtf8(e.what())));
}

void checkIsSqliteFile(const QString& path) {
    const QFileInfo info(path);
    // A missing file passes, because OPEN_CREATE in Impl will make it.
    if (!info.exists()) return;
    if (!info.isFile())
        throw DatabaseException(QStringLiteral("%1 no es un archivo").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DatabaseException(QStringLiteral("No se puede leer %1: %2").arg(path, file.errorString()));
    if (file.size() == 0) return;  // an empty file is an empty database to SQLite
    // The explicit length keeps the header's closing zero byte: 15 characters plus one. Without it
    // the array would end at 15 and never equal the 16 bytes read.
    static const QByteArray kMagic("SQLite format 3\0", 16);
    if (file.read(16) != kMagic)
        throw DatabaseException(QStringLiteral("%1 no es una base de datos SQLite").arg(path));
}

}  // namespace

struct SqlConnection::Impl {
    explicit Impl(const std::string& path)
        : db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX) {}

    // Prepared statements are kept, so a repeated statement is compiled once.
    SQLite::Statement& prepare(const std::string& sql) {
        // The key is the exact SQL text and entries stay as long as the connection, so values
        // belong in args; text built per value would add a statement each time.
        auto it = cache.find(sql);
        if (it == cache.end()) it = cache.emplace(sql, std::make_unique<SQLite::Statement>(db, sql)).first;
        auto& st = *it->second;
        // SQLite refuses to bind a statement in mid-step, hence the reset first. Clearing then
        // makes a parameter without an argument NULL instead of its previous value.
        st.reset();
        st.clearBindings();
        return st;
    }

    static void bind(SQLite::Statement& st, const std::vector<SqlValue>& args) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const int index = int(i) + 1;
            std::visit(
                [&](const auto& v) {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, std::nullptr_t>)
                        st.bind(index);
                    else if constexpr (std::is_same_v<V, qint64>)
                        st.bind(index, static_cast<int64_t>(v));
                    else if constexpr (std::is_same_v<V, double>)
                        st.bind(index, v);
                    else
                        st.bind(index, v.toStdString());
                },
                args[i]);
        }
    }

    // Resets a cached statement when its use ends, also by an exception, so
    // no half-stepped statement keeps a transaction from committing.
    struct ResetOnExit {
        SQLite::Statement& st;
        ~ResetOnExit() {
            // reset can report the last step's error again, and an exception leaving a destructor
            // would end the program.
            try {
                st.reset();
            } catch (...) {
            }
        }
    };

    // Declared before cache, so the statements are destroyed while their database is still open.
    SQLite::Database db;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> cache;
};

SqlConnection::SqlConnection(const QString& path) : _path(path) {
    checkIsSqliteFile(path);
    try {
        _impl = std::make_unique<Impl>(QFile::encodeName(path).toStdString());
        // Reading the schema proves the file is a readable database before any
        // setting below writes to it.
        _impl->db.exec("SELECT count(*) FROM sqlite_master");
    } catch (const SQLite::Exception& e) {
        _impl.reset();
        rethrowSqlite(e);
    }
}

SqlConnection::~SqlConnection() = default;

std::vector<SqlRow> SqlConnection::query(const std::string& sql, const std::vector<SqlValue>& args) {
    try {
        auto& st = _impl->prepare(sql);
        Impl::ResetOnExit resetOnExit{st};
        Impl::bind(st, args);
        // Rows are collected in full, so the statement is already reset when the caller runs its
        // next SQL.
        std::vector<SqlRow> rows;
        const int n = st.getColumnCount();
        while (st.executeStep()) {
            SqlRow row;
            row.reserve(n);
            for (int c = 0; c < n; ++c) {
                const auto col = st.getColumn(c);
                // The type is that of the stored value, not of the column's declaration: a boolean
                // arrives as qint64 0 or 1.
                switch (col.getType()) {
                    case SQLITE_INTEGER:
                        row.emplace_back(qint64(col.getInt64()));
                        break;
                    case SQLITE_FLOAT:
                        row.emplace_back(col.getDouble());
                        break;
                    case SQLITE_NULL:
                        row.emplace_back(nullptr);
                        break;
                    default:
                        row.emplace_back(QString::fromUtf8(col.getText()));
                        break;
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
}

qint64 SqlConnection::execute(const std::string& sql, const std::vector<SqlValue>& args) {
    try {
        auto& st = _impl->prepare(sql);
        Impl::ResetOnExit resetOnExit{st};
        Impl::bind(st, args);
        // The count is SQLite's change counter, which only INSERT, UPDATE and DELETE set. A
        // statement that returns rows throws here and belongs in query.
        return st.exec();
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
}

void SqlConnection::executeScript(const std::string& sql) {
    try {
        // The text may hold several statements; when one fails, those before it have already run
        // unless a transaction surrounds them.
        _impl->db.exec(sql);
    } catch (const SQLite::Exception& e) {
        rethrowSqlite(e);
    }
}

qint64 SqlConnection::lastInsertRowId() const { return _impl->db.getLastInsertRowid(); }

int SqlConnection::userVersion() {
    // A new file answers 0, which AppDatabase::migrate takes as having nothing to upgrade.
    return int(std::get<qint64>(query("PRAGMA user_version").at(0).at(0)));
}

void SqlConnection::setUserVersion(int version) {
    // PRAGMA takes no bound parameters; the value is an int we produced.
    executeScript("PRAGMA user_version = " + std::to_string(version));
}

bool SqlConnection::tableExists(const std::string& table) {
    return !query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                  {QString::fromStdString(table)})
                .empty();
}

QStringList SqlConnection::columnsOf(const std::string& table) {
    QStringList names;
    // The table-valued form accepts a bound name. An unknown table gives an empty list rather than
    // an error.
    for (const auto& row : query("SELECT name FROM pragma_table_info(?)", {QString::fromStdString(table)}))
        names << std::get<QString>(row.at(0));
    return names;
}

void SqlConnection::atomically(const std::function<void()>& work) {
    // The outermost level is a real transaction (statements prepared once);
    // inner levels are savepoints, so atomic steps nest.
    const bool outer = _depth == 0;
    // For example, a call at depth 0 begins the transaction, and one nested in its work uses
    // vxgo_sp1. If the nested work throws, only its changes are undone here; the outer call still
    // commits if its own work catches the exception.
    const std::string savepoint = "vxgo_sp" + std::to_string(_depth);
    auto undo = [&] {
        try {
            if (outer) {
                execute("ROLLBACK");
            } else {
                // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must
                // follow.
                executeScript("ROLLBACK TO " + savepoint);
                executeScript("RELEASE " + savepoint);
            }
        } catch (...) {
            // The original error is the one worth reporting.
        }
    };
    // IMMEDIATE takes the write lock now, so a competing writer is met before work runs. A failure
    // here leaves _depth unchanged.
    if (outer)
        execute("BEGIN IMMEDIATE");
    else
        executeScript("SAVEPOINT " + savepoint);
    ++_depth;
    try {
        work();
    } catch (...) {
        --_depth;
        undo();
        throw;
    }
    // Lowered before the commit, so a failed commit also leaves the right depth. A level left
    // behind would turn the next outermost call into a savepoint.
    --_depth;
    try {
        if (outer)
            execute("COMMIT");
        else
            executeScript("RELEASE " + savepoint);
    } catch (...) {
        // The commit itself failed (disk full, I/O error): undo, then report.
        undo();
        throw;
    }
}

}  // namespace vxgo
