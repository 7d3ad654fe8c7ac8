#pragma once

// The reference service as its own process, with its control API: fault
// switches, the records it holds, the requests it received.

#include "core/network/http_types.h"
#include "support/reference_service.h"

#include <httplib.h>

#include <QRandomGenerator>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#ifdef VXGO_SERVICE_BINARY

namespace vxgo::test {

// The reference service with its control API.
class Service {
public:
    // `extraArgs`: more command-line options for the service.
    explicit Service(const QStringList& extraArgs = {})
        : _token(newToken()),
          _process(QStringLiteral(VXGO_SERVICE_BINARY), extraArgs, tokenEnvironment(_token)) {
        if (!_process.started()) return;
        const QUrl control(_process.controlUrl());
        _control = std::make_unique<httplib::Client>(control.host().toStdString(), control.port());
        _control->set_default_headers({{"X-Control-Token", _token}});
    }

    bool started() const { return _process.started(); }
    QString errors() const { return _process.errors(); }
    QString url() const { return _process.url(); }
    QString caFile() const { return _process.caFile(); }

    Json control(const std::string& method, const std::string& path, const Json& body = Json::object()) {
        httplib::Result reply = method == "GET" ? _control->Get(path.c_str())
                                : method == "PUT"
                                    ? _control->Put(path.c_str(), body.dump(), "application/json")
                                    : _control->Post(path.c_str(), body.dump(), "application/json");
        if (!reply || reply->status != 200) {
            ADD_FAILURE() << method << " " << path << " failed";
            return Json();
        }
        return Json::parse(reply->body);
    }

    void faults(const Json& switches) { control("PUT", "/faults", switches); }
    void offline(bool on) { faults({{"offline", on}}); }
    void reset() { control("POST", "/faults/reset"); }

    // What the service holds for one client id.
    Json records(const QString& clientId) {
        return control("GET", "/records?client_id=" + clientId.toStdString())["data"];
    }

    // Requests the service received for "METHOD path" since the last reset.
    int requests(const std::string& key) {
        const Json routes = control("GET", "/requests")["by_route"];
        return routes.contains(key) ? routes[key].get<int>() : 0;
    }

private:
    static QProcessEnvironment tokenEnvironment(const std::string& token) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("VXGO_SERVICE_CONTROL_TOKEN"), QString::fromStdString(token));
        return env;
    }

    static std::string newToken() {
        quint32 words[6];
        QRandomGenerator::system()->fillRange(words);
        return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toStdString();
    }

    std::string _token;  // before _process, which is started with it
    ReferenceService _process;
    std::unique_ptr<httplib::Client> _control;
};

}  // namespace vxgo::test

#endif
