#pragma once

// Runs the reference service binary on free loopback ports in a fresh data
// directory, for end-to-end tests of the client.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vxgo::test {

class ReferenceService {
public:
    // Starts the binary and waits for its announcement lines. `environment`
    // is added to this process's (secrets go there: a command line shows in
    // the process list).
    explicit ReferenceService(const QString& binary, const QStringList& extraArgs = {},
                              const QProcessEnvironment& environment = {});
    ~ReferenceService();

    bool started() const { return !_url.isEmpty(); }
    QString url() const { return _url; }
    QString caFile() const { return _ca; }
    QString controlUrl() const { return _control; }
    QString errors() const { return _errors; }

private:
    QTemporaryDir _dir;
    std::unique_ptr<QProcess> _process;
    QString _url, _ca, _control, _errors;
};

}  // namespace vxgo::test
