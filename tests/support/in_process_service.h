#pragma once

// The reference service started inside the test process on free loopback
// ports, in a fresh data directory, for client code that must talk to the
// real thing. Faults are switched through its control API.

#include <QString>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>

namespace vxgo::service {
class Service;
}

namespace vxgo::test {

class InProcessService {
public:
    static constexpr auto kPassword = "demo1234";

    InProcessService();
    ~InProcessService();
    InProcessService(const InProcessService&) = delete;
    InProcessService& operator=(const InProcessService&) = delete;

    QString url() const;     // https://127.0.0.1:<port>
    QString caFile() const;  // the service's own CA, to be trusted by the client

    // PUT /faults with these switches, e.g. {{"fail_status", 500}}. Throws
    // std::runtime_error when the service refuses them.
    void setFaults(const nlohmann::json& switches);
    void resetFaults();

private:
    QTemporaryDir _dir;
    std::unique_ptr<service::Service> _service;
};

}  // namespace vxgo::test
