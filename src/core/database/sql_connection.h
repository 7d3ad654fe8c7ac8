#pragma once

#include "core/database/sql_value.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vxgo {

using SqlRow = std::vector<SqlValue>;

// The SQLite connection. Lives on the database worker thread and is only ever
// touched there. Every value is a bound parameter; SQL text comes from this
// program, never from outside input.
class SqlConnection {
public:
    // Opens (creating when missing) the file at `path`. A file that exists but
    // is not an SQLite database is refused before anything is written to it.
    explicit SqlConnection(const QString& path);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    const QString& path() const { return _path; }

    std::vector<SqlRow> query(const std::string& sql, const std::vector<SqlValue>& args = {});
    // Runs one statement; answers the number of rows it changed.
    qint64 execute(const std::string& sql, const std::vector<SqlValue>& args = {});
    // Runs SQL text as given (may hold several statements, takes no values).
    void executeScript(const std::string& sql);
    qint64 lastInsertRowId() const;

    int userVersion();
    void setUserVersion(int version);
    bool tableExists(const std::string& table);
    QStringList columnsOf(const std::string& table);

    // Runs `work` atomically: every write of it is undone when it throws, and
    // the exception goes on to the caller. Nests (savepoints).
    void atomically(const std::function<void()>& work);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    QString _path;
    int _depth = 0;
};

}  // namespace vxgo
