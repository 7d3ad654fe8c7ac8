#include "core/database/app_database.h"

#include "core/platform/documents_dir.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <stdexcept>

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

std::string createTableSql(const char* table, const ColumnDef* columns, std::size_t count) {
    std::string sql = std::string("CREATE TABLE IF NOT EXISTS \"") + table + "\" (";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) sql += ", ";
        sql += columnSql(columns[i]);
    }
    return sql + ")";
}

namespace {

// Tables of earlier versions that no part of the program owns any more.
constexpr const char* kRetiredTables[] = {"projects_table"};

std::vector<TableSchema> coreTables() {
    TableSchema outbox = tableSchema<OutboxTable>();
    // The outbox is kept as it is: every entry in it is unsent work.
    outbox.upgrade = [](SqlConnection& c, int) { addMissingColumns<OutboxTable>(c); };
    return {std::move(outbox)};
}

}  // namespace

DatabaseSchema::DatabaseSchema(std::initializer_list<std::vector<TableSchema>> featureParts) {
    for (const auto& part : featureParts) _tables.insert(_tables.end(), part.begin(), part.end());
    for (auto& table : coreTables()) _tables.push_back(std::move(table));
    for (std::size_t i = 0; i < _tables.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (_tables[i].name == _tables[j].name)
                throw std::invalid_argument("two tables named " + _tables[i].name);
}

bool DatabaseSchema::contains(const std::string& table) const {
    return std::any_of(_tables.begin(), _tables.end(), [&](const TableSchema& t) { return t.name == table; });
}

void AppDatabase::createMissingTables(SqlConnection& c, const DatabaseSchema& schema) {
    for (const auto& table : schema.tables()) table.create(c);
}

void AppDatabase::migrate(SqlConnection& c, const DatabaseSchema& schema) {
    const int version = c.userVersion();
    if (version == schemaVersion) return;
    c.atomically([&] {
        if (version != 0) {
            for (const char* retired : kRetiredTables) c.executeScript(std::string("DROP TABLE IF EXISTS ") + retired);
            for (const auto& table : schema.tables())
                if (table.upgrade) table.upgrade(c, version);
        }
        createMissingTables(c, schema);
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

std::unique_ptr<SqlConnection> openAndPrepare(const QString& path, const DatabaseSchema& schema) {
    createForOwner(path);
    auto connection = std::make_unique<SqlConnection>(path);
    tightenToOwner(path);
    // A committed check-in must survive a power cut: WAL with synchronous=FULL
    // syncs the log at every commit (NORMAL would only protect the file's
    // integrity, not the latest commits).
    connection->executeScript("PRAGMA journal_mode = WAL");
    connection->executeScript("PRAGMA synchronous = FULL");
    connection->executeScript("PRAGMA foreign_keys = OFF");
    AppDatabase::migrate(*connection, schema);
    for (const auto& table : schema.tables())
        if (table.prepare) table.prepare(*connection);
    return connection;
}

}  // namespace

DatabaseConnection openConnection(std::shared_ptr<const DocumentsDir> documents, DatabaseSchema schema) {
    auto tables = std::make_shared<const DatabaseSchema>(std::move(schema));
    return {std::make_shared<DatabaseWorker>([documents, tables] {
                const QString dir = documents->path();
                if (dir.isEmpty() || !QDir().mkpath(dir))
                    throw DatabaseException(QStringLiteral("No se encontró la carpeta de documentos"));
                return openAndPrepare(QDir(dir).filePath(QString::fromLatin1(kDatabaseFileName)), *tables);
            }),
            tables};
}

DatabaseConnection openConnectionAt(QString path, DatabaseSchema schema) {
    auto tables = std::make_shared<const DatabaseSchema>(std::move(schema));
    return {std::make_shared<DatabaseWorker>([path, tables] { return openAndPrepare(path, *tables); }), tables};
}

AppDatabase::AppDatabase(DatabaseConnection connection)
    : outboxTable(connection.worker.get()),
      _worker(std::move(connection.worker)),
      _schema(std::move(connection.schema)) {}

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
    return awaitFuture(_worker->post([schema = _schema](SqlConnection& c) { createMissingTables(c, *schema); }));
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
