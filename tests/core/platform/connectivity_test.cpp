#include "core/platform/connectivity.h"

#include <gtest/gtest.h>

using namespace vxgo;
using R = QNetworkInformation::Reachability;
using T = QNetworkInformation::TransportMedium;

TEST(Connectivity, UnknownReachabilityCountsAsConnected) {
    struct Case {
        R reachability;
        T medium;
        QList<ConnectionKind> kinds;
        bool connected;
    };
    const std::vector<Case> cases = {
        {R::Unknown, T::Unknown, {ConnectionKind::Other}, true},
        {R::Disconnected, T::WiFi, {ConnectionKind::None}, false},
        {R::Local, T::Ethernet, {ConnectionKind::Ethernet}, true},
        {R::Online, T::WiFi, {ConnectionKind::Wifi}, true},
        {R::Site, T::Cellular, {ConnectionKind::Mobile}, true},
        {R::Online, T::Bluetooth, {ConnectionKind::Other}, true},
    };
    for (const auto& c : cases) {
        const auto kinds = SystemConnectivity::kindsFor(int(c.reachability), int(c.medium));
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(Connectivity::isConnected(kinds), c.connected);
    }
    // Whatever this machine's backend says, asking never fails.
    SystemConnectivity system;
    EXPECT_FALSE(system.current().isEmpty());
}
