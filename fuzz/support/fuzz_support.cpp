/*
 * Gives the harnesses their process-wide objects and turns one input into an answer. The
 * application, canned server, HTTP client and scratch database are function-local statics, built
 * on first use and kept until the process exits. serveInput and answerOf split an input alike, so
 * the answer sent over the socket and the one built directly can be compared.
 */
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>

namespace vxgo::fuzz {

void ensureApplication() {
    if (QCoreApplication::instance()) return;
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "vxgo-fuzz";
    static char* argv[] = {name, nullptr};
    // Qt's own warnings about odd answers would flood the fuzzer's output.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    static QCoreApplication app(argc, argv);
}

void fail(const char* what, const QString& detail) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    if (!detail.isEmpty()) std::fprintf(stderr, "  %s\n", detail.toUtf8().constData());
    std::abort();
}


}  // namespace vxgo::fuzz

#include "canned_http_server.h"
#include "app/database_schema.h"
#include "core/network/http_client.h"

namespace vxgo::fuzz {

Served served(bool plainClient) {
    ensureApplication();
    static CannedHttpServer server;
    HttpClientOptions options;
    if (!plainClient) options.baseUrl = server.origin();
    // Built on the first call only: that call's plainClient decides the base URL for the whole
    // process.
    static auto client = std::make_shared<HttpClient>(options);
    return Served{server, client, server.origin()};
}

void serveInput(CannedHttpServer& server, const QByteArray& input) {
    if (input.isEmpty()) {
        server.setAnswer(200, QByteArray());
        return;
    }
    server.setAnswer(statusFromByte(static_cast<unsigned char>(input.at(0))), input.mid(1));
}

CannedAnswer answerOf(const QByteArray& input) {
    CannedAnswer answer;
    // Keeps the defaults, 200 without a body, matching what serveInput sets for empty input.
    if (input.isEmpty()) return answer;
    answer.status = statusFromByte(static_cast<unsigned char>(input.at(0)));
    if (answer.status != 204) answer.body = decodeHttpBody(input.mid(1));
    return answer;
}

HttpRequestError CannedAnswer::error() const {
    return HttpRequestError(HttpErrorKind::badResponse, HttpRequest{}, HttpResponse{status, body, nullptr},
                            QStringLiteral("The service answered with status %1").arg(status));
}

}  // namespace vxgo::fuzz

#include "core/database/app_database.h"

#include <QDir>
#include <QTemporaryDir>

namespace vxgo::fuzz {

AppDatabase& scratchDatabase() {
    ensureApplication();
    // Statics are destroyed in reverse order: the database goes first, then its directory, and the
    // application after both.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vxgo-fuzz-XXXXXX"));
    static AppDatabase database(
        openConnectionAt(dir.filePath(QString::fromLatin1(kDatabaseFileName)), appDatabaseSchema()));
    return database;
}

}  // namespace vxgo::fuzz
