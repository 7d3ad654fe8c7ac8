// The stored tenant, and its brand lookup against the reference service
// over a plain client that trusts the service's own CA.

#include "support/in_process_service.h"
#include "core/network/interceptors.h"
#include "core/platform/in_memory_secure_store.h"
#include "core/tenant/brand_api.h"
#include "core/tenant/tenant_config_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;
using namespace std::chrono_literals;

namespace {

// A lookup that must not be made.
class UnusedBrandApi : public BrandApi {
public:
    // A null client is enough here, because the override below replaces the one method that would
    // use it.
    UnusedBrandApi() : BrandApi(nullptr, QString()) {}
    QCoro::Task<Result<BrandInfo>> fetchBrand(QString) override {
        // ADD_FAILURE records the error without leaving the function, so the coroutine still has
        // to return a result for its caller to go on with.
        ADD_FAILURE() << "unexpected brand lookup";
        co_return ServerFailure{QStringLiteral("unused")};
    }
};

// Store and service are built anew for each test, so no entry carries over. The store must stay
// declared before the tenant service, whose initialiser copies the pointer.
struct LocalTenant : ::testing::Test {
    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>(1ms);
    TenantConfigService tenant{store, std::make_shared<UnusedBrandApi>()};
};

}  // namespace

TEST_F(LocalTenant, TheAccessIdIsStoredTrimmedAndInLowerCase) {
    EXPECT_FALSE(run(tenant.hasTenant()));
    run(tenant.saveSlug(QStringLiteral("  Brisano \t")));
    // The raw entry is read as well as the getter: this shows that the slug is cleaned when it is
    // saved and not merely when it is read.
    EXPECT_EQ(store->entries().value("tenant_slug"), QStringLiteral("brisano"));
    EXPECT_EQ(run(tenant.getSlug()), QStringLiteral("brisano"));
    EXPECT_TRUE(run(tenant.hasTenant()));

    // Blanks trim down to an empty slug. getSlug then answers an empty string, not nullopt as it
    // does after clear(), and hasTenant must treat both as no tenant.
    run(tenant.saveSlug(QStringLiteral("   ")));
    EXPECT_EQ(run(tenant.getSlug()), QString());
    EXPECT_FALSE(run(tenant.hasTenant()));
}

TEST_F(LocalTenant, ClearForgetsSlugLogoAndNameOnly) {
    run(tenant.saveSlug(QStringLiteral("brisano")));
    run(store->write(QStringLiteral("tenant_logo_url"), QStringLiteral("https://x/logo.png")));
    run(store->write(QStringLiteral("tenant_name"), QStringLiteral("Brisano")));
    // An entry that does not belong to the tenant. It has to survive, which proves that clear()
    // removes its own keys and does not empty the store.
    run(store->write(QStringLiteral("access_token"), QStringLiteral("tok")));
    run(tenant.clear());
    EXPECT_EQ(run(tenant.getSlug()), std::nullopt);
    EXPECT_EQ(run(tenant.getTenantName()), std::nullopt);
    EXPECT_EQ(run(tenant.getLogoUrl()), std::nullopt);
    EXPECT_FALSE(run(tenant.hasTenant()));
    EXPECT_EQ(store->entries().keys(), QStringList{"access_token"});
}

// One service for the suite, with a new store and tenant service per test. The member initialisers
// below read the service's CA file and address while the fixture is being constructed, before
// SetUp, so the service must already exist by then; that is why it is created in SetUpTestSuite.
class TenantAgainstService : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service = new InProcessService(); }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    // The service outlives each test, so an offline or fail_status setting left by one would break
    // the next.
    void SetUp() override { service->resetFaults(); }

    static inline InProcessService* service = nullptr;
    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>();
    // As the program makes it: a plain client that trusts the CA-file setting.
    TenantConfigService tenant{
        store, std::make_shared<BrandApi>(createPlainHttpClient(service->caFile()), service->url())};
};

TEST_F(TenantAgainstService, ARegisteredTenantStoresItsLogoAndName) {
    ASSERT_FALSE(run(tenant.refreshLogo(QStringLiteral("brisano"))).isFailure());
    EXPECT_EQ(run(tenant.getTenantName()), QStringLiteral("Brisano Instalaciones"));
    const auto logo = run(tenant.getLogoUrl());
    // The logo is optional and is dereferenced on the next line, so the test must stop here when
    // there is none.
    ASSERT_TRUE(logo);
    EXPECT_TRUE(logo->startsWith(service->url() + QStringLiteral("/assets/logos/")));

    // Only the parent organisation's logo: that one stands in.
    ASSERT_FALSE(run(tenant.refreshLogo(QStringLiteral("lumen"))).isFailure());
    EXPECT_EQ(run(tenant.getTenantName()), QStringLiteral("Lumen Servicios Eléctricos"));
    // The second refresh must replace the first tenant's logo; otherwise one tenant would be shown
    // with another's.
    EXPECT_NE(run(tenant.getLogoUrl()), logo);
}

// Both slugs must end in the same failure and text, so the user cannot tell the two situations
// apart. The store starts empty and must stay so, which means that nothing may be written before
// the lookup has produced a usable result.
TEST_F(TenantAgainstService, UnknownOrLogolessTenantsAreNotRegisteredAndWriteNothing) {
    for (const char* slug : {"sinlogo", "nadie"}) {
        SCOPED_TRACE(slug);
        const auto result = run(tenant.refreshLogo(QString::fromLatin1(slug)));
        ASSERT_TRUE(result.isFailure());
        EXPECT_TRUE(result.failure().is<TenantNotFoundFailure>());
        EXPECT_EQ(result.failure().message(),
                  QStringLiteral("Este ID de acceso no está registrado en Vorlantix, verifícalo"));
        EXPECT_TRUE(store->entries().isEmpty());
    }
}

TEST_F(TenantAgainstService, AFailedLookupKeepsWhatWasStored) {
    ASSERT_FALSE(run(tenant.refreshLogo(QStringLiteral("brisano"))).isFailure());
    // A copy of the entries after a good lookup, compared once at the end: that single comparison
    // covers both failures below.
    const auto before = store->entries();

    service->setFaults({{"offline", true}});
    auto result = run(tenant.refreshLogo(QStringLiteral("brisano")));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.failure(), Failure(NetworkFailure{}));

    // Offline is switched off in the same call so that the service answers again and the 500 is
    // what the lookup meets.
    service->setFaults({{"offline", false}, {"fail_status", 500}});
    result = run(tenant.refreshLogo(QStringLiteral("brisano")));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.failure(), Failure(ServerFailure{QStringLiteral("500")}));
    EXPECT_EQ(store->entries(), before);
}

// Same service and lookup as in the fixture, but the client is made without the CA file. The
// refused certificate surfaces as a NetworkFailure, the same kind as no connection at all.
TEST(TenantTrust, TheServiceIsNotTrustedWithoutItsCa) {
    InProcessService service;
    BrandApi api(createPlainHttpClient(), service.url());
    const auto result = run(api.fetchBrand(QStringLiteral("brisano")));
    ASSERT_TRUE(result.isFailure());
    EXPECT_TRUE(result.failure().is<NetworkFailure>());
}
