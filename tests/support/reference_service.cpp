/*
 * Launches a service process and reads its standard output until it has announced a URL, a CA file
 * and a control URL. The constructor blocks during that wait, and the destructor stops the process
 * before the members, temporary directory included, are destroyed.
 */
#include "support/reference_service.h"

#include <QDeadlineTimer>

namespace vxgo::test {

ReferenceService::ReferenceService(const QString& binary, const QStringList& extraArgs,
                                   const QProcessEnvironment& environment)
    : _process(std::make_unique<QProcess>()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Variables given by the caller replace inherited ones of the same name.
    env.insert(environment);
    _process->setProcessEnvironment(env);
    _process->start(binary, QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                                        _dir.path()} +
                                extraArgs);
    QDeadlineTimer deadline(30000);
    QByteArray out;
    while (!deadline.hasExpired() && _process->state() != QProcess::NotRunning) {
        _process->waitForReadyRead(200);
        out += _process->readAllStandardOutput();
        // Splits the whole output again on each pass, so a line that arrives in two reads is still
        // matched once complete.
        for (const auto& line : out.split('\n')) {
            const QString l = QString::fromUtf8(line).trimmed();
            if (l.startsWith(QLatin1String("VXGO_SERVICE_URL="))) _url = l.mid(17);
            if (l.startsWith(QLatin1String("VXGO_SERVICE_CA="))) _ca = l.mid(16);
            if (l.startsWith(QLatin1String("VXGO_SERVICE_CONTROL="))) _control = l.mid(21);
        }
        if (!_url.isEmpty() && !_ca.isEmpty() && !_control.isEmpty()) return;
    }
    _errors = QString::fromUtf8(_process->readAllStandardError());
    // An empty URL is what makes started() false, even if the URL came but another line did not.
    _url.clear();
}

ReferenceService::~ReferenceService() {
    if (_process->state() != QProcess::NotRunning) {
        _process->terminate();
        if (!_process->waitForFinished(5000)) _process->kill();
        _process->waitForFinished(2000);
    }
}

}  // namespace vxgo::test
