#pragma once

#include "core/platform/connectivity.h"
#include "core/tenant/brand_api.h"

#include <functional>
#include <memory>

namespace vxgo {

// Process-wide services whose construction is costly and which the first
// screen does not need. Each is built by its factory on first use, or
// earlier through prepare() once the first screen is drawn; a caller never
// waits on a timer or sees a service that is not there.

// The brand lookup. Its plain client reads the whole system certificate
// store when a CA file is set.
class DeferredBrandApi : public BrandApi {
public:
    using Factory = std::function<std::shared_ptr<BrandApi>()>;
    explicit DeferredBrandApi(Factory factory);

    QCoro::Task<Result<BrandInfo>> fetchBrand(QString slug) override;

    void prepare() { _built(); }
    bool isBuilt() const { return _real != nullptr; }

private:
    std::shared_ptr<BrandApi> _built();

    Factory _factory;
    std::shared_ptr<BrandApi> _real;
};

// Connectivity. The platform's loads its back-end plugins and asks the
// system bus when built. Changes are forwarded from the moment it is built;
// there is nothing to report before, as nothing watches the system until then.
class DeferredConnectivity : public Connectivity {
public:
    using Factory = std::function<std::shared_ptr<Connectivity>()>;
    explicit DeferredConnectivity(Factory factory, QObject* parent = nullptr);

    QList<ConnectionKind> current() const override;

    void prepare() { _built(); }
    bool isBuilt() const { return _real != nullptr; }

private:
    Connectivity& _built() const;

    Factory _factory;
    mutable std::shared_ptr<Connectivity> _real;
};

}  // namespace vxgo
