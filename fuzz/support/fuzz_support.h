#pragma once

// What every harness shares: the Qt application the readers need, and the
// input as Qt and JSON values.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace vxgo::fuzz {

// Creates the process's QCoreApplication once (readers that use Qt's event
// loop, timers or sockets need one); later calls do nothing.
void ensureApplication();

// The input without copying semantics surprises: bytes as given.
inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A broken promise of the reader under test: says which, then aborts so
// that the fuzzer (or the corpus replay) reports the input.
[[noreturn]] void fail(const char* what, const QString& detail = QString());


}  // namespace vxgo::fuzz

namespace vxgo {
class HttpClient;
}

namespace vxgo::fuzz {

class CannedHttpServer;

// One canned server for the process and a client whose base URL is its
// origin (empty base URL for a plain client).
struct Served {
    CannedHttpServer& server;
    std::shared_ptr<HttpClient> client;
    QString origin;
};
Served served(bool plainClient = false);

// The answer a harness serves for an input: the first byte picks the status,
// the rest is the body.
void serveInput(CannedHttpServer& server, const QByteArray& input);

}  // namespace vxgo::fuzz

#include "core/error/app_exception.h"
#include "core/network/http_types.h"
#include "core/network/json_read.h"

#include <typeinfo>

namespace vxgo::fuzz {

// What `call` raised of the errors a data source reports, as its type and
// message; an empty text when it returned. Lets a harness compare two roads
// to the same answer.
template <class Call>
QString raisedBy(Call&& call) {
    try {
        call();
        return QString();
    } catch (const AppException& e) {
        return QString::fromLatin1(typeid(e).name()) + QStringLiteral(": ") + e.message();
    } catch (const JsonTypeError& e) {
        return QStringLiteral("JsonTypeError: ") + QString::fromUtf8(e.what());
    }
}

// The same input as the HTTP client would hand it to a data source, without
// the round trip: the status the first byte picks, and the decoded body
// (none when it is empty or the status is 204).
struct CannedAnswer {
    int status = 200;
    std::optional<Json> body;

    bool succeeded() const { return status >= 200 && status <= 299; }
    // The error the client raises for an answer with this status.
    HttpRequestError error() const;
};
CannedAnswer answerOf(const QByteArray& input);

// True in the plain build that replays the checked-in corpus, where an
// input may take the slow road through the real data source as well.
#ifdef VXGO_FUZZ_REPLAY
inline constexpr bool kReplaying = true;
#else
inline constexpr bool kReplaying = false;
#endif

}  // namespace vxgo::fuzz

namespace vxgo {
class AppDatabase;
}

namespace vxgo::fuzz {

// A database file of this process in a temporary directory, migrated and
// open for as long as the process runs.
AppDatabase& scratchDatabase();

}  // namespace vxgo::fuzz
