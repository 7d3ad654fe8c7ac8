/*
 * Puts off building the brand lookup and the connectivity service until a call needs them, then
 * keeps the built object in _real for later calls.
 */
#include "app/deferred_services.h"

namespace vxgo {

DeferredBrandApi::DeferredBrandApi(Factory factory) : BrandApi(nullptr, QString()), _factory(std::move(factory)) {}

QCoro::Task<Result<BrandInfo>> DeferredBrandApi::fetchBrand(QString slug) {
    // The lookup lives as long as its request, should this object go first.
    auto real = _built();
    co_return co_await real->fetchBrand(std::move(slug));
}

std::shared_ptr<BrandApi> DeferredBrandApi::_built() {
    if (!_real) _real = _factory();
    return _real;
}

DeferredConnectivity::DeferredConnectivity(Factory factory, QObject* parent)
    : Connectivity(parent), _factory(std::move(factory)) {}

QList<ConnectionKind> DeferredConnectivity::current() const { return _built().current(); }

Connectivity& DeferredConnectivity::_built() const {
    if (!_real) {
        _real = _factory();
        // current() is const but may be the call that builds the service, while connect needs a
        // non-const receiver to forward the signal through.
        auto* self = const_cast<DeferredConnectivity*>(this);
        connect(_real.get(), &Connectivity::changed, self, &Connectivity::changed);
    }
    return *_real;
}

}  // namespace vxgo
