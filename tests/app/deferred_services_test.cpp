#include "app/deferred_services.h"
#include "support/test_support.h"
#include "app/ui_fakes.h"

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

// The services built after the first screen: nothing is built until it is
// used or prepared, a use never finds it missing, and it is built once.

TEST(DeferredServices, BrandLookupIsBuiltByItsFirstUseOnce) {
    int built = 0;
    auto fake = std::make_shared<FakeBrandApi>();
    DeferredBrandApi brand([&] {
        ++built;
        return fake;
    });
    EXPECT_FALSE(brand.isBuilt());

    const auto first = run(brand.fetchBrand(QStringLiteral("brisano")));
    ASSERT_FALSE(first.isFailure());
    EXPECT_EQ(first.value().tenantName, QStringLiteral("Brisano"));
    brand.prepare();
    run(brand.fetchBrand(QStringLiteral("lumen")));

    EXPECT_EQ(built, 1);
    EXPECT_EQ(fake->asked, (QStringList{QStringLiteral("brisano"), QStringLiteral("lumen")}));
}

TEST(DeferredServices, ConnectivityAnswersFromItsFirstUseAndForwardsChanges) {
    int built = 0;
    std::shared_ptr<FakeConnectivity> system;
    DeferredConnectivity connectivity([&] {
        ++built;
        system = std::make_shared<FakeConnectivity>(QList<ConnectionKind>{ConnectionKind::None});
        return system;
    });
    QList<QList<ConnectionKind>> heard;
    QObject::connect(&connectivity, &Connectivity::changed, [&](const QList<ConnectionKind>& kinds) { heard << kinds; });
    EXPECT_FALSE(connectivity.isBuilt());

    // The update state machine asks before applying an update.
    EXPECT_EQ(connectivity.current(), QList<ConnectionKind>{ConnectionKind::None});
    ASSERT_TRUE(system);
    // The sync engine listens for the connection coming back.
    system->set({ConnectionKind::Wifi});
    EXPECT_EQ(heard, (QList<QList<ConnectionKind>>{{ConnectionKind::Wifi}}));
    EXPECT_EQ(connectivity.current(), QList<ConnectionKind>{ConnectionKind::Wifi});

    connectivity.prepare();
    EXPECT_EQ(built, 1);
}
