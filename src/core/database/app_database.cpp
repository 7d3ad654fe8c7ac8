#include "core/database/app_database.h"

#include "core/platform/documents_dir.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vxgo {

Q_LOGGING_CATEGORY(lcDatabase, "vxgo.database", QtCriticalMsg)

void throwMissingRequired(const char* table, const char* column) {
    throw DatabaseException(QStringLiteral("Falta el dato obligatorio \"%1\" de %2")
                                .arg(QLatin1String(column), QLatin1String(table)));
}

void throwRowCount(const char* table, std::size_t count) {
    throw DatabaseException(QStringLiteral("Se esperaba una fila de %1 y hay %2")
                                .arg(QLatin1String(table))
                                .arg(count));
}

namespace {

std::string columnSql(const ColumnDef& c) {
    const std::string q = std::string("\"") + c.name + "\"";
    std::string sql = q;
    switch (c.type) {
        case SqlType::Text:
            sql += " TEXT";
            break;
        case SqlType::Real:
            sql += " REAL";
            break;
        default:
            sql += " INTEGER";
            break;
    }
    if (!c.nullable) sql += " NOT NULL";
    if (c.primaryKey) sql += " PRIMARY KEY";
    if (c.autoIncrement) sql += " AUTOINCREMENT";
    if (c.defaultSql) sql += std::string(" DEFAULT ") + c.defaultSql;
    if (c.type == SqlType::Boolean) sql += " CHECK (" + q + " IN (0, 1))";
    return sql;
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

}  // namespace

std::string createTableSql(const char* table, const ColumnDef* columns, std::size_t count) {
    std::string sql = std::string("CREATE TABLE IF NOT EXISTS \"") + table + "\" (";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) sql += ", ";
        sql += columnSql(columns[i]);
    }
    return sql + ")";
}

namespace {

template <class... T>
void createAll(SqlConnection& c) {
    (c.executeScript(TableOps<T>::createSql()), ...);
}

// Unsynchronised attendance rows are check-ins and check-outs the service has
// not received: a version change must not lose them. The old table is set
// aside, the current one created, and every row not known to be synchronised
// is carried over by the columns both tables share. When the old rows cannot
// be carried (a required column missing from them), the old table is kept
// under another name instead of being dropped.
void carryUnsyncedAttendance(SqlConnection& c, int fromVersion) {
    const std::string table = AttendanceRecordsTable::name;
    if (!c.tableExists(table)) return;
    const std::string old = "attendance_records_migrating";
    // An index travels with a renamed table under its own name; dropped
    // here, the open creates it again on the new table.
    c.executeScript(std::string("DROP INDEX IF EXISTS \"") + AppDatabase::historyIndexName + "\"");
    c.executeScript("DROP TABLE IF EXISTS \"" + old + "\"");
    c.executeScript("ALTER TABLE \"" + table + "\" RENAME TO \"" + old + "\"");
    c.executeScript(TableOps<AttendanceRecordsTable>::createSql());

    const QStringList oldColumns = c.columnsOf(old);
    QStringList shared;
    bool complete = true;
    for (const auto& col : AttendanceRecordsTable::columns) {
        const QString name = QString::fromLatin1(col.name);
        if (oldColumns.contains(name))
            shared << QLatin1Char('"') + name + QLatin1Char('"');
        else if (col.required())
            complete = false;
    }
    if (!complete) {
        const std::string kept = "attendance_records_v" + std::to_string(fromVersion) + "_kept";
        c.executeScript("DROP TABLE IF EXISTS \"" + kept + "\"");
        c.executeScript("ALTER TABLE \"" + old + "\" RENAME TO \"" + kept + "\"");
        qCWarning(lcDatabase) << "kept attendance rows of schema" << fromVersion << "in" << kept.c_str();
        return;
    }
    const std::string cols = shared.join(QStringLiteral(", ")).toStdString();
    const std::string unsynced =
        oldColumns.contains(QStringLiteral("is_synced")) ? " WHERE \"is_synced\" IS NOT 1" : "";
    c.execute("INSERT INTO \"" + table + "\" (" + cols + ") SELECT " + cols + " FROM \"" + old + "\"" + unsynced);
    c.executeScript("DROP TABLE \"" + old + "\"");
}

}  // namespace

void AppDatabase::createMissingTables(SqlConnection& c) {
    createAll<SitesTable, CheckInPointsTable, AttendanceRecordsTable, WorkOrdersTable, WorkOrderItemsTable,
              OutboxTable>(c);
}

void AppDatabase::migrate(SqlConnection& c) {
    const int version = c.userVersion();
    if (version == schemaVersion) return;
    c.atomically([&] {
        if (version != 0) {
            c.executeScript("DROP TABLE IF EXISTS projects_table");
            c.executeScript("DROP TABLE IF EXISTS sites_table");
            c.executeScript("DROP TABLE IF EXISTS check_in_points_table");
            carryUnsyncedAttendance(c, version);
            // The outbox is kept as it is: every entry in it is unsent work.
            addMissingColumns<OutboxTable>(c);
        }
        createMissingTables(c);
        c.setUserVersion(schemaVersion);
    });
}

namespace {

// The file holds the worker's location history: only its owner may read it.
// A new file is created that way before SQLite opens it (SQLite gives its
// WAL and shared-memory files the database file's mode); one an older build
// left readable by others is tightened once it proved to be a database.
void createForOwner(const QString& path) {
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
#else
    Q_UNUSED(path);
#endif
}

void tightenToOwner(const QString& path) {
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QByteArray file = native + suffix;
        struct stat info {};
        if (::stat(file.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077))
            ::chmod(file.constData(), info.st_mode & 0700);
    }
#else
    Q_UNUSED(path);
#endif
}

std::unique_ptr<SqlConnection> openAndPrepare(const QString& path) {
    createForOwner(path);
    auto connection = std::make_unique<SqlConnection>(path);
    tightenToOwner(path);
    // A committed check-in must survive a power cut: WAL with synchronous=FULL
    // syncs the log at every commit (NORMAL would only protect the file's
    // integrity, not the latest commits).
    connection->executeScript("PRAGMA journal_mode = WAL");
    connection->executeScript("PRAGMA synchronous = FULL");
    connection->executeScript("PRAGMA foreign_keys = OFF");
    AppDatabase::migrate(*connection);
    // The history read selects one worker's rows by check-in time; without
    // this it scans the whole table. No column changes: the schema version
    // stays as it is.
    connection->executeScript(std::string("CREATE INDEX IF NOT EXISTS \"") + AppDatabase::historyIndexName +
                              "\" ON \"" + AttendanceRecordsTable::name + "\" (\"user_id\", \"check_in_at\")");
    return connection;
}

}  // namespace

DatabaseConnection openConnection(std::shared_ptr<const DocumentsDir> documents) {
    return {std::make_shared<DatabaseWorker>([documents] {
        const QString dir = documents->path();
        if (dir.isEmpty() || !QDir().mkpath(dir))
            throw DatabaseException(QStringLiteral("No se encontró la carpeta de documentos"));
        return openAndPrepare(QDir(dir).filePath(QString::fromLatin1(kDatabaseFileName)));
    })};
}

DatabaseConnection openConnectionAt(QString path) {
    return {std::make_shared<DatabaseWorker>([path] { return openAndPrepare(path); })};
}

AppDatabase::AppDatabase(DatabaseConnection connection)
    : sitesTable(connection.worker.get()),
      checkInPointsTable(connection.worker.get()),
      attendanceRecordsTable(connection.worker.get()),
      workOrdersTable(connection.worker.get()),
      workOrderItemsTable(connection.worker.get()),
      outboxTable(connection.worker.get()),
      _worker(std::move(connection.worker)) {}

AppDatabase::~AppDatabase() = default;

QCoro::Task<> AppDatabase::customStatement(QString sql) {
    return awaitFuture(_worker->post([sql = sql.toStdString()](SqlConnection& c) { c.executeScript(sql); }));
}

QCoro::Task<int> AppDatabase::readSchemaVersion() {
    return awaitFuture(_worker->post([](SqlConnection& c) { return c.userVersion(); }));
}

QCoro::Task<> AppDatabase::setSchemaVersion(int version) {
    return awaitFuture(_worker->post([version](SqlConnection& c) { c.setUserVersion(version); }));
}

QCoro::Task<> AppDatabase::createMissingTables() {
    return awaitFuture(_worker->post([](SqlConnection& c) { createMissingTables(c); }));
}

QCoro::Task<QString> AppDatabase::path() {
    return awaitFuture(_worker->post([](SqlConnection& c) { return c.path(); }));
}

QCoro::Task<> AppDatabase::close() {
    auto closing = awaitFuture(_worker->close());
    co_await closing;
    // Work resumed while the close was awaited may have posted more (a page
    // that reads again once a read ends); it fails at once now. Each round
    // lets what was posted before it end, so that at shutdown no coroutine is
    // left waiting for an answer that the ended event loop would never
    // deliver. Bounded, for work that would go on posting.
    for (int round = 0; round < 16; ++round) {
        const std::uint64_t before = _worker->posted();
        auto settling = awaitFuture(_worker->barrier());
        co_await settling;
        if (_worker->posted() == before + 1) break;
    }
}

int AppDatabase::watchOutboxWrites(std::function<void(OutboxWrite)> onWrite) {
    const int token = ++_nextWatcher;
    _outboxWatchers.emplace(token, std::move(onWrite));
    return token;
}

void AppDatabase::unwatchOutboxWrites(int token) { _outboxWatchers.erase(token); }

void AppDatabase::noteOutboxWrite(OutboxWrite kind) {
    // A copy: a watcher may come or go while they are told.
    const auto watchers = _outboxWatchers;
    for (const auto& [token, onWrite] : watchers) onWrite(kind);
}

}  // namespace vxgo
