// The program run as support staff run it: the status command and bad settings.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int exitCode;
    QString out, err;
};

Outcome runProgram(const QStringList& args, const QTemporaryDir& home) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());  // no user INI file interferes
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("VXGO_CONFIG"));
    env.remove(QStringLiteral("VXGO_DATA_DIR"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VXGO_PROGRAM), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

TEST(StatusCommand, CreatesOrMigratesTheDatabaseAndReportsIt) {
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral("data"));
    const auto r = runProgram({QStringLiteral("--status"), QStringLiteral("--data-dir=") + data}, home);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Database: ") + data + QStringLiteral("/vx_go.sqlite"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Schema version: 4")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("attendance_records_table: 0")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("Outbox entries by status:\n  (none)")));
}

TEST(StatusCommand, RefusesAForeignFileAndLeavesItByteForByte) {
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    const QByteArray content("PK\x03\x04 a zip archive, not a database");
    {
        QFile f(data + QStringLiteral("/vx_go.sqlite"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const auto r = runProgram({QStringLiteral("--status"), QStringLiteral("--data-dir=") + data}, home);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("no es una base de datos SQLite"))) << r.err.toStdString();
    QFile f(data + QStringLiteral("/vx_go.sqlite"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
    EXPECT_EQ(QDir(data).entryList(QDir::Files), QStringList{QStringLiteral("vx_go.sqlite")});
}

TEST(Settings, AMalformedSettingStopsTheProgramWithOneLine) {
    QTemporaryDir home;
    const auto r = runProgram({QStringLiteral("--service-url=http://api.example.com")}, home);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("vxgo: service-url:"))) << r.err.toStdString();
}
