/*
 * Translates what QNetworkInformation reports into connection kinds. Both current and the change
 * signal go through kindsFor, so a query and a notification follow the same mapping.
 */
#include "core/platform/connectivity.h"

#include <QNetworkInformation>

namespace vxgo {

SystemConnectivity::SystemConnectivity(QObject* parent) : Connectivity(parent) {
    // The backend is shared by the whole process, so it is loaded only when none is there yet.
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    // Still null when no suitable backend exists; then nothing is connected and `changed` is not
    // emitted.
    if (auto* info = QNetworkInformation::instance()) {
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                &SystemConnectivity::_onChange);
        connect(info, &QNetworkInformation::transportMediumChanged, this,
                &SystemConnectivity::_onChange);
    }
}

QList<ConnectionKind> SystemConnectivity::current() const {
    const auto* info = QNetworkInformation::instance();
    if (!info) return kindsFor(int(QNetworkInformation::Reachability::Unknown), 0);
    return kindsFor(int(info->reachability()), int(info->transportMedium()));
}

QList<ConnectionKind> SystemConnectivity::kindsFor(int reachability, int transportMedium) {
    using R = QNetworkInformation::Reachability;
    // Reachability decides first: Disconnected gives None even if a medium is reported. Local,
    // Site and Online go on to the medium.
    switch (R(reachability)) {
        case R::Disconnected:
            return {ConnectionKind::None};
        case R::Unknown:
            return {ConnectionKind::Other};
        default:
            break;
    }
    using T = QNetworkInformation::TransportMedium;
    switch (T(transportMedium)) {
        case T::WiFi:
            return {ConnectionKind::Wifi};
        case T::Ethernet:
            return {ConnectionKind::Ethernet};
        case T::Cellular:
            return {ConnectionKind::Mobile};
        default:
            return {ConnectionKind::Other};
    }
}

// Either signal leads here, so one network switch may emit `changed` twice, possibly with equal
// kinds.
void SystemConnectivity::_onChange() { emit changed(current()); }

}  // namespace vxgo
