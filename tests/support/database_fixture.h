/*
 * Gives each test a database file of its own in a temporary directory, opened by the first db()
 * call and closed in TearDown(). A test can write, call reopen() and read again through db() to
 * see what reached the file, since the path stays the same. References taken from db() before a
 * reopen() are dead afterwards.
 */
#pragma once

#include "app/database_schema.h"
#include "core/database/app_database.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vxgo::test {

class DatabaseTest : public ::testing::Test {
protected:
    QString dbPath() const { return _dir.filePath(QStringLiteral("vx_go.sqlite")); }

    AppDatabase& db() {
        if (!_db) _db = std::make_unique<AppDatabase>(openConnectionAt(dbPath(), appDatabaseSchema()));
        return *_db;
    }

    void reopen() {
        // The close is run before the object is destroyed; with nothing open, both steps do
        // nothing.
        if (_db) run(_db->close());
        _db.reset();
    }

    void TearDown() override { reopen(); }

    static QDateTime at(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs); }

    static OutboxTableCompanion outbox(QString operation = QStringLiteral("check_in")) {
        OutboxTableCompanion c;
        c.feature = QStringLiteral("attendance");
        c.operation = std::move(operation);
        c.payload = QStringLiteral("{\"record_id\":\"r1\"}");
        c.createdAt = at(1'700'000'000);
        return c;
    }

    static AttendanceRecordsTableCompanion record(QString id, bool synced = false) {
        AttendanceRecordsTableCompanion c;
        c.id = std::move(id);
        c.tenantId = QStringLiteral("t1");
        c.siteId = QStringLiteral("s1");
        c.userId = QStringLiteral("42");
        c.checkInAt = at(1'700'000'000);
        c.method = QStringLiteral("gps");
        c.isSynced = synced;
        return c;
    }

    // Declared before _db, so it is destroyed after it and the directory outlives the open file.
    QTemporaryDir _dir;
    std::unique_ptr<AppDatabase> _db;
};

}  // namespace vxgo::test
