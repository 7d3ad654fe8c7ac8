#pragma once

// The transport of the HTTP client: the thread its transfers run on, the
// roots it trusts, and the hand-over of one request to that thread and of
// its outcome back to the window's. Only the client includes this.

#include "core/network/http_outcome.h"
#include "core/network/http_types.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace vxgo::detail {

// What one transfer learned before its reply finished. The network thread's.
struct Transfer {
    std::optional<HttpErrorKind> abortedAs;  // set by a time-out or by the client going away
    bool connected = false;
    bool ended = false;
    QStringList tlsErrors;  // why the service's certificate was refused
    QByteArrayList chunks;  // the answer body as it arrived
};

struct InFlight {
    QPointer<QNetworkReply> reply;
    std::shared_ptr<Transfer> transfer;
};

// A request as the network thread sends it. The decoded body stays with the
// window's thread (the chain and a failure keep the request); its text goes.
struct Outgoing {
    HttpRequest request;  // without its body
    QByteArray body;
    std::optional<QSslConfiguration> ssl;  // the roots a CA file adds, for https
    bool withLogText = false;              // a link of the chain prints answer bodies
};

// The roots trusted when a CA file is set: the system's and the file's.
// Reading the system's store costs a good fraction of a second of CPU, and
// parsing the file loads the TLS back-end. Neither is done before the window's
// first frame, nor on the window's thread: the first request that needs them
// starts the reading on the shared thread pool (which the application waits
// for when it quits, so a read cannot outlive it) and awaits it; later
// requests find them read. The file's form is checked when the client is built.
class TrustedRoots {
public:
    explicit TrustedRoots(QByteArray pem) : _pem(std::move(pem)) {}

    // `roots` must outlive the task: the client's core, which the request holds.
    static QCoro::Task<> ready(TrustedRoots& roots) {
        if (roots._ssl) co_return;
        if (!roots._reading) {
            auto promise = std::make_shared<QPromise<QList<QSslCertificate>>>();
            roots._reading = promise->future();
            promise->start();
            QThreadPool::globalInstance()->start([promise, pem = roots._pem] {
                promise->addResult(QSslConfiguration::systemCaCertificates() +
                                   QSslCertificate::fromData(pem, QSsl::Pem));
                promise->finish();
            });
        }
        const auto certificates = co_await qCoro(*roots._reading).waitForFinished();
        if (!roots._ssl) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.setCaCertificates(certificates);
            roots._ssl = std::move(ssl);
        }
    }

    // Once ready() has ended.
    const QSslConfiguration& configuration() const { return *_ssl; }

private:
    QByteArray _pem;
    std::optional<QFuture<QList<QSslCertificate>>> _reading;
    std::optional<QSslConfiguration> _ssl;
};

// The thread every transfer of one client runs on. The access manager's
// work for each request (its replies' many signal connections and emissions,
// the phase timers, taking the body block by block) and the decoding of small
// answers stay off the window's thread, which sees one event per request:
// its completion.
class NetworkThread {
public:
    NetworkThread() {
        _thread.setObjectName(QStringLiteral("vxgo-http"));
        _context.moveToThread(&_thread);
        _thread.start();
    }
    // Ends what is in flight (each request then resumes with kind "cancel")
    // and waits for the thread.
    ~NetworkThread() {
        close();
        QThread* here = QThread::currentThread();
        // Quit from the last job: a quit from here could end the thread's
        // loop before it has run the jobs posted to it.
        post([this, here] {
            abortAll();
            delete _network;
            _network = nullptr;
            _context.moveToThread(here);
            _thread.quit();
        });
        _thread.wait();
    }
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    template <class Job>
    void post(Job&& job) {
        QMetaObject::invokeMethod(&_context, std::forward<Job>(job), Qt::QueuedConnection);
    }

    // From any thread: nothing starts any more, and what runs is aborted.
    void close() {
        if (_closed.exchange(true)) return;
        post([this] { abortAll(); });
    }
    bool isClosed() const { return _closed; }

    // Transfers started and not finished; read from any thread.
    int transfers() const { return _transfers; }
    // Requests handed to this thread whose coroutine has not resumed yet:
    // counted up as one is handed over, down as it resumes. Shared, as the
    // resumption may come after the thread has gone.
    const std::shared_ptr<std::atomic<int>>& awaited() const { return _awaited; }

    // The rest only on the network thread.
    QNetworkAccessManager& network();
    void started(QNetworkReply* reply, std::shared_ptr<Transfer> transfer) {
        _inFlight.push_back({reply, std::move(transfer)});
        ++_transfers;
    }
    void finished(QNetworkReply* reply) {
        std::erase_if(_inFlight, [reply](const InFlight& f) { return f.reply == reply; });
        --_transfers;
    }

private:
    void abortAll() {
        // Aborting finishes each reply at once, inside this loop.
        const auto inFlight = _inFlight;
        for (const auto& f : inFlight) {
            if (!f.reply) continue;
            if (!f.transfer->abortedAs) f.transfer->abortedAs = HttpErrorKind::cancel;
            f.reply->abort();
        }
    }

    QThread _thread;
    QObject _context;  // the thread's jobs run in its name
    QNetworkAccessManager* _network = nullptr;
    std::vector<InFlight> _inFlight;
    std::atomic<int> _transfers{0};
    std::atomic<bool> _closed{false};
    std::shared_ptr<std::atomic<int>> _awaited = std::make_shared<std::atomic<int>>(0);
};

// What the clients made from one client (HttpClient::share) have in common:
// the thread their transfers run on, with its connections, and the roots
// they trust. It closes only with the client that made it.
struct HttpTransport {
    std::optional<TrustedRoots> trusted;  // only when a CA file adds roots
    std::unique_ptr<NetworkThread> thread;  // started by the first transfer
    bool closed = false;
};

// On the network thread: sends the request and, once its reply has finished,
// fills `into` and resumes the request on the window's thread.
void transfer(NetworkThread& side, const Outgoing& out, TransferOutcome* into, std::coroutine_handle<> next);

// Hands the request to the network thread and resumes with its outcome.
//
// The outcome goes to `into`, a named local of the awaiting coroutine: QCoro
// awaits a copy of this object. Awaited as a named local, never as a
// temporary (see "Coroutines and GCC 12" in the README).
class OnNetworkThread {
public:
    OnNetworkThread(detail::NetworkThread& side, Outgoing out, TransferOutcome& into)
        : _side(&side), _out(std::move(out)), _into(&into) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> next) {
        ++*_side->awaited();
        _side->post([side = _side, out = std::move(_out), into = _into, next] { transfer(*side, out, into, next); });
    }
    void await_resume() const {
        if (_into->decodeFailure) std::rethrow_exception(_into->decodeFailure);
    }

private:
    detail::NetworkThread* _side;
    Outgoing _out;
    TransferOutcome* _into;
};

}  // namespace vxgo::detail
