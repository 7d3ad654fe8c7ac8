/*
 * Drives the sign-in form and the tenant settings sheet. Sign-in goes out as an event to the
 * shared AuthBloc and returns through stateChanged, while tenant data is read and saved by the
 * coroutines below, whose results connectTask hands to _onTenantAssets and _onSaved. A successful
 * save reads the tenant data again, so the page shows what is now stored.
 */
#include "features/auth/presentation/login_view_model.h"

#include "core/async/connect_task.h"
#include "core/network/message_area.h"
#include "core/tenant/tenant_config_service.h"
#include "features/auth/presentation/auth_bloc.h"

namespace vxgo {

namespace {

// Takes the service by value so the coroutine keeps it alive while suspended. A value that is not
// stored becomes an empty string.
QCoro::Task<LoginViewModel::TenantAssets> readTenantAssets(std::shared_ptr<TenantConfigService> tenantConfig) {
    LoginViewModel::TenantAssets assets;
    const auto slug = co_await tenantConfig->getSlug();
    const auto logo = co_await tenantConfig->getLogoUrl();
    const auto name = co_await tenantConfig->getTenantName();
    assets.slug = slug.value_or(QString());
    assets.logoUrl = logo.value_or(QString());
    assets.name = name.value_or(QString());
    co_return assets;
}

// Only an unknown tenant gets an error toast with the failure's own message. A network failure and
// all other failures get a fixed text about the logo, since the ID itself is stored by then.
std::shared_ptr<Toast> logoMessage(const Failure& failure) {
    if (failure.is<TenantNotFoundFailure>()) return std::make_shared<Toast>(errorToast(failure.message()));
    auto toast = std::make_shared<Toast>();
    toast->text = failure.is<NetworkFailure>() ? QStringLiteral("Sin conexión, el logo se cargará cuando tengas internet")
                                                : QStringLiteral("No se pudo cargar el logo del tenant");
    return toast;
}

QCoro::Task<LoginViewModel::Saved> saveAccessId(std::shared_ptr<TenantConfigService> tenantConfig, QString slug) {
    LoginViewModel::Saved outcome;
    try {
        if (slug.isEmpty()) {
            co_await tenantConfig->clear();
        } else {
            // Saved before the logo is fetched, so a failure returned by refreshLogo only adds a
            // message and the outcome still counts as saved.
            co_await tenantConfig->saveSlug(slug);
            const auto result = co_await tenantConfig->refreshLogo(slug);
            if (result.isFailure()) outcome.message = logoMessage(result.failure());
        }
    } catch (const std::exception&) {
        co_return outcome;  // not saved: the sheet stays open so the user can try again
    }
    outcome.saved = true;
    co_return outcome;
}

}  // namespace

LoginViewModel::LoginViewModel(std::shared_ptr<AuthBloc> auth, std::shared_ptr<TenantConfigService> tenantConfig,
                               MessageArea* messages, QObject* parent)
    : QObject(parent), _auth(std::move(auth)), _tenantConfig(std::move(tenantConfig)), _messages(messages) {
    connect(_auth.get(), &BlocBase::stateChanged, this, &LoginViewModel::_onAuthState);
    // A page built while the last sign-in already failed shows why.
    if (const auto* error = std::get_if<AuthError>(&_auth->state())) _error = error->message;
    loadTenantAssets();
}

// True for every AuthLoading, which the bloc also emits while it checks for a stored session.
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
    // Clearing first matters when the same failure comes twice: _setError ignores an equal text,
    // so without the step through empty the second failure would emit no change.
    _setError(QString());
    _auth->add(AuthLoginRequested{user, password});
}

void LoginViewModel::loadTenantAssets() {
    connectTask(readTenantAssets(_tenantConfig), this, &LoginViewModel::_onTenantAssets);
}

void LoginViewModel::_onTenantAssets(TenantAssets assets) {
    // All three are set before the one signal, because caption depends on both the logo and the
    // name.
    _slug = std::move(assets.slug);
    _logoUrl = std::move(assets.logoUrl);
    _tenantName = std::move(assets.name);
    emit tenantChanged();
}

void LoginViewModel::_setSettingsBusy(bool busy) {
    if (_settingsBusy == busy) return;
    _settingsBusy = busy;
    emit settingsBusyChanged();
}

void LoginViewModel::saveSettings(const QString& accessId) {
    if (_settingsBusy) return;
    _setSettingsBusy(true);
    // " ACME " is saved as "acme"; blank input becomes empty and clears the stored tenant.
    connectTask(saveAccessId(_tenantConfig, accessId.trimmed().toLower()), this, &LoginViewModel::_onSaved);
}

void LoginViewModel::_onSaved(Saved outcome) {
    // Reset on failure too, or the next saveSettings would return at once.
    _setSettingsBusy(false);
    if (!outcome.saved) return;
    if (outcome.message && _messages) _messages->show(*outcome.message);
    loadTenantAssets();
    emit settingsSaved();
}

}  // namespace vxgo
