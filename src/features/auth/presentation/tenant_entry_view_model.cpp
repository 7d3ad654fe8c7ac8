#include "features/auth/presentation/tenant_entry_view_model.h"

#include "core/tenant/tenant_config_service.h"

#include <QPointer>

namespace vxgo {

TenantEntryViewModel::TenantEntryViewModel(std::shared_ptr<TenantConfigService> tenantConfig, QObject* parent)
    : QObject(parent), _tenantConfig(std::move(tenantConfig)) {}

void TenantEntryViewModel::_set(bool busy, QString error) {
    if (_busy == busy && _error == error) return;
    _busy = busy;
    _error = std::move(error);
    emit changed();
}

void TenantEntryViewModel::submit(const QString& accessId) {
    if (_busy) return;
    const QString slug = accessId.trimmed().toLower();
    if (slug.isEmpty()) {
        _set(false, QStringLiteral("Ingresa el ID de acceso"));
        return;
    }
    _set(true, QString());
    _continue(slug);
}

QCoro::Task<> TenantEntryViewModel::_continue(QString slug) {
    // The page may close while the lookup runs: keep what the work needs and
    // check that the page is still there after every wait.
    QPointer<TenantEntryViewModel> self(this);
    auto tenantConfig = _tenantConfig;
    try {
        co_await tenantConfig->saveSlug(slug);
    } catch (const std::exception& e) {
        if (self)
            self->_set(false, QStringLiteral("No se pudo guardar el ID de acceso: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    const auto result = co_await tenantConfig->refreshLogo(slug);
    if (!self) co_return;
    if (result.isFailure() && result.failure().is<TenantNotFoundFailure>()) {
        self->_set(false, result.failure().message());
        co_return;
    }
    // Success, or no connection / a service error: the first sign-in is not
    // blocked; the logo can be fetched later from the settings sheet.
    self->_set(false, QString());
    emit self->finished();
}

}  // namespace vxgo
