// The program run as support staff run it: the status command and bad settings.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Runs the built program as a child process and judges it only by its exit code, its two output
// streams and the files it leaves behind. Every test makes its own temporary home and passes it to
// runProgram, which shields the child from the caller's settings, waits for it to end and returns
// an Outcome. The tests share no state, so they can run in any order.
struct Outcome {
    int exitCode;
    QString out, err;
};

Outcome runProgram(const QStringList& args, const QTemporaryDir& home, const QString& workingDir = {}) {
    QProcess p;
    if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());  // no user INI file interferes
    // Needed besides HOME: where this variable is set it takes precedence, and a value inherited
    // from the caller would lead outside the temporary home.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("VXGO_CONFIG"));
    env.remove(QStringLiteral("VXGO_DATA_DIR"));
    // Lets Qt start on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VXGO_PROGRAM), args);
    // False after 60 seconds or if the program could not start. EXPECT, because ASSERT returns
    // without a value and does not compile in a function that returns one.
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

TEST(StatusCommand, CreatesOrMigratesTheDatabaseAndReportsIt) {
    QTemporaryDir home;
    // Only the path is built here; the directory does not exist yet, so the run has to create it.
    const QString data = home.filePath(QStringLiteral("data"));
    const auto r = runProgram({QStringLiteral("--status"), QStringLiteral("--data-dir=") + data}, home);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Database: ") + data + QStringLiteral("/vx_go.sqlite"))) << r.out.toStdString();
    // Tied to the current schema: a migration that raises the version has to change this number
    // too.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Schema version: 5")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("attendance_records_table: 0")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("Outbox entries by status:\n  (none)")));
}

TEST(StatusCommand, RefusesAForeignFileAndLeavesItByteForByte) {
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    const QByteArray content("PK\x03\x04 a zip archive, not a database");
    {
        // The inner scope closes the file, so its bytes are on disk before the program opens it.
        QFile f(data + QStringLiteral("/vx_go.sqlite"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const auto r = runProgram({QStringLiteral("--status"), QStringLiteral("--data-dir=") + data}, home);
    EXPECT_NE(r.exitCode, 0);
    // One newline means the refusal is a single line.
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("no es una base de datos SQLite"))) << r.err.toStdString();
    QFile f(data + QStringLiteral("/vx_go.sqlite"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
    // Also catches side files, such as a journal, left next to the refused one.
    EXPECT_EQ(QDir(data).entryList(QDir::Files), QStringList{QStringLiteral("vx_go.sqlite")});
}

TEST(Settings, AMalformedSettingStopsTheProgramWithOneLine) {
    QTemporaryDir home;
    QFile notPem(home.filePath(QStringLiteral("ca.pem")));
    ASSERT_TRUE(notPem.open(QIODevice::WriteOnly));
    notPem.write("not a certificate\n");
    // Flushes the text; otherwise the child could find an empty file.
    notPem.close();
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("--service-url=http://api.example.com"), QStringLiteral("vxgo: service-url:")},
        {QStringLiteral("--ca-file=") + notPem.fileName(), QStringLiteral("vxgo: ca-file:")},
    };
    for (const auto& [argument, start] : cases) {
        SCOPED_TRACE(argument.toStdString());
        const auto r = runProgram({argument}, home);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(start)) << r.err.toStdString();
    }
}

// Started from a directory that holds a library of the same name as one of
// its own, the program still loads the system's: the current directory is
// never on its library search path.
TEST(Program, IgnoresLibrariesInTheCurrentDirectory) {
    QTemporaryDir home;
    for (const char* name : {"libQt6Core.so.6", "libc.so.6", "libsqlite3.so.0", "libqt6keychain.so.1"}) {
        // Closed at the end of each pass, so all four files are written before the run.
        QFile planted(home.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("not a library, and loading it would fail\n");
    }
    const auto r = runProgram({QStringLiteral("--version")}, home, home.path());
    // A loader that picked up a planted file would fail before main, giving a nonzero code and no
    // version line.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("vxgo "))) << r.out.toStdString();
}
