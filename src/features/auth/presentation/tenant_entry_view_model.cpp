#include "features/auth/presentation/tenant_entry_view_model.h"

#include "core/async/connect_task.h"
#include "core/tenant/tenant_config_service.h"

namespace vxgo {

namespace {

QCoro::Task<TenantEntryViewModel::LookUp> lookUp(std::shared_ptr<TenantConfigService> tenantConfig, QString slug) {
    TenantEntryViewModel::LookUp outcome;
    try {
        co_await tenantConfig->saveSlug(slug);
    } catch (const std::exception& e) {
        outcome.error = QStringLiteral("No se pudo guardar el ID de acceso: ") + QString::fromUtf8(e.what());
        co_return outcome;
    }
    const auto result = co_await tenantConfig->refreshLogo(slug);
    if (result.isFailure() && result.failure().is<TenantNotFoundFailure>()) {
        outcome.error = result.failure().message();
        co_return outcome;
    }
    // Success, or no connection / a service error: the first sign-in is not
    // blocked; the logo can be fetched later from the settings sheet.
    outcome.proceed = true;
    co_return outcome;
}

}  // namespace

TenantEntryViewModel::TenantEntryViewModel(std::shared_ptr<TenantConfigService> tenantConfig, QObject* parent)
    : QObject(parent), _tenantConfig(std::move(tenantConfig)) {}

void TenantEntryViewModel::_set(bool busy, QString error) {
    // The message first: a screen reader speaks it as the form comes back.
    if (_error != error) {
        _error = std::move(error);
        emit errorTextChanged();
    }
    if (_busy != busy) {
        _busy = busy;
        emit busyChanged();
    }
}

void TenantEntryViewModel::submit(const QString& accessId) {
    if (_busy) return;
    const QString slug = accessId.trimmed().toLower();
    if (slug.isEmpty()) {
        _set(false, QStringLiteral("Ingresa el ID de acceso"));
        return;
    }
    _set(true, QString());
    connectTask(lookUp(_tenantConfig, slug), this, &TenantEntryViewModel::_onLookedUp);
}

void TenantEntryViewModel::_onLookedUp(LookUp outcome) {
    _set(false, outcome.error);
    if (outcome.proceed) emit finished();
}

}  // namespace vxgo
