#pragma once

#include <QList>
#include <QObject>
#include <QNetworkInformation>

namespace vxgo {

enum class ConnectionKind { None, Wifi, Ethernet, Mobile, Other };

// Current connection kinds, once and as a stream of changes.
class Connectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Connectivity() override = default;

    virtual QList<ConnectionKind> current() const = 0;

    // Connected unless the only kind is None.
    static bool isConnected(const QList<ConnectionKind>& kinds) {
        for (auto k : kinds)
            if (k != ConnectionKind::None) return true;
        return false;
    }

signals:
    void changed(const QList<ConnectionKind>& kinds);
};

// Through QNetworkInformation. A machine whose reachability is unknown (no
// backend, or the backend cannot tell) counts as connected: refusing to sync
// because the OS cannot say would strand queued check-ins.
class SystemConnectivity : public Connectivity {
    Q_OBJECT
public:
    explicit SystemConnectivity(QObject* parent = nullptr);
    QList<ConnectionKind> current() const override;

    // The kinds for what the operating system reports; no backend at all is
    // passed as Unknown.
    static QList<ConnectionKind> kindsFor(int reachability, int transportMedium);

private:
    void _onChange();
};

class FakeConnectivity : public Connectivity {
    Q_OBJECT
public:
    explicit FakeConnectivity(QList<ConnectionKind> kinds = {ConnectionKind::Wifi},
                              QObject* parent = nullptr)
        : Connectivity(parent), _kinds(std::move(kinds)) {}
    QList<ConnectionKind> current() const override { return _kinds; }
    void set(QList<ConnectionKind> kinds) {
        _kinds = std::move(kinds);
        emit changed(_kinds);
    }

private:
    QList<ConnectionKind> _kinds;
};

}  // namespace vxgo
