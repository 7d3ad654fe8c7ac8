#include "features/auth/presentation/login_view_model.h"

#include "app/snack_bar_host.h"
#include "core/tenant/tenant_config_service.h"
#include "features/auth/presentation/auth_bloc.h"

#include <QPointer>

namespace vxgo {

LoginViewModel::LoginViewModel(std::shared_ptr<AuthBloc> auth, std::shared_ptr<TenantConfigService> tenantConfig,
                               SnackBarHost* messages, QObject* parent)
    : QObject(parent), _auth(std::move(auth)), _tenantConfig(std::move(tenantConfig)), _messages(messages) {
    connect(_auth.get(), &BlocBase::stateChanged, this, &LoginViewModel::_onAuthState);
    // A page built while the last sign-in already failed shows why.
    if (const auto* error = std::get_if<AuthError>(&_auth->state())) _error = error->message;
    loadTenantAssets();
}

bool LoginViewModel::signingIn() const { return std::holds_alternative<AuthLoading>(_auth->state()); }

void LoginViewModel::_onAuthState() {
    emit signingInChanged();
    if (const auto* error = std::get_if<AuthError>(&_auth->state())) _setError(error->message);
}

void LoginViewModel::_setError(QString error) {
    if (_error == error) return;
    _error = std::move(error);
    emit errorTextChanged();
}

void LoginViewModel::submit(const QString& username, const QString& password) {
    const QString user = username.trimmed();
    // The password is sent exactly as typed.
    if (user.isEmpty() || password.isEmpty()) return;
    if (signingIn()) return;
    _setError(QString());
    _auth->add(AuthLoginRequested{user, password});
}

void LoginViewModel::loadTenantAssets() { _loadTenantAssets(); }

QCoro::Task<> LoginViewModel::_loadTenantAssets() {
    QPointer<LoginViewModel> self(this);
    auto tenantConfig = _tenantConfig;
    const auto slug = co_await tenantConfig->getSlug();
    const auto logo = co_await tenantConfig->getLogoUrl();
    const auto name = co_await tenantConfig->getTenantName();
    if (!self) co_return;
    self->_slug = slug.value_or(QString());
    self->_logoUrl = logo.value_or(QString());
    self->_tenantName = name.value_or(QString());
    emit self->tenantChanged();
}

void LoginViewModel::_setSettingsBusy(bool busy) {
    if (_settingsBusy == busy) return;
    _settingsBusy = busy;
    emit settingsBusyChanged();
}

void LoginViewModel::saveSettings(const QString& accessId) {
    if (_settingsBusy) return;
    _setSettingsBusy(true);
    _save(accessId.trimmed().toLower());
}

QCoro::Task<> LoginViewModel::_save(QString slug) {
    QPointer<LoginViewModel> self(this);
    auto tenantConfig = _tenantConfig;
    QPointer<SnackBarHost> messages(_messages);
    try {
        if (slug.isEmpty()) {
            co_await tenantConfig->clear();
        } else {
            co_await tenantConfig->saveSlug(slug);
            const auto result = co_await tenantConfig->refreshLogo(slug);
            if (self && messages && result.isFailure()) {
                const auto& failure = result.failure();
                if (failure.is<TenantNotFoundFailure>())
                    messages->showError(failure.message());
                else if (failure.is<NetworkFailure>())
                    messages->show(Toast{QStringLiteral("Sin conexión, el logo se cargará cuando tengas internet")});
                else
                    messages->show(Toast{QStringLiteral("No se pudo cargar el logo del tenant")});
            }
        }
    } catch (const std::exception&) {
        // The sheet stays open so the user can try again.
        if (self) self->_setSettingsBusy(false);
        co_return;
    }
    if (!self) co_return;
    self->_setSettingsBusy(false);
    self->loadTenantAssets();
    emit self->settingsSaved();
}

}  // namespace vxgo
