#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>

#include <memory>

namespace vxgo {

class AuthBloc;
class MessageArea;
class TenantConfigService;
struct Toast;

// The sign-in page and its tenant settings sheet.
class LoginViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(QString logoUrl READ logoUrl NOTIFY tenantChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY tenantChanged)
    Q_PROPERTY(bool captionIsName READ captionIsName NOTIFY tenantChanged)
    Q_PROPERTY(QString slug READ slug NOTIFY tenantChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY signingInChanged)
    Q_PROPERTY(bool settingsBusy READ settingsBusy NOTIFY settingsBusyChanged)

public:
    LoginViewModel(std::shared_ptr<AuthBloc> auth, std::shared_ptr<TenantConfigService> tenantConfig,
                   MessageArea* messages, QObject* parent = nullptr);

    QString logoUrl() const { return _logoUrl; }
    // The tenant's name under its logo, or "GO" under the built-in one.
    QString caption() const { return captionIsName() ? _tenantName : QStringLiteral("GO"); }
    bool captionIsName() const { return !_logoUrl.isEmpty() && !_tenantName.isEmpty(); }
    QString slug() const { return _slug; }
    QString errorText() const { return _error; }
    bool signingIn() const;
    bool settingsBusy() const { return _settingsBusy; }

    Q_INVOKABLE void submit(const QString& username, const QString& password);
    Q_INVOKABLE void loadTenantAssets();
    // "Guardar" of the tenant settings sheet.
    Q_INVOKABLE void saveSettings(const QString& accessId);

signals:
    void tenantChanged();
    void errorTextChanged();
    void signingInChanged();
    void settingsBusyChanged();
    // The settings sheet has saved and should close.
    void settingsSaved();

public:
    // What the secure store holds of the tenant.
    struct TenantAssets {
        QString slug, logoUrl, name;
    };
    // What saving the access ID came to.
    struct Saved {
        bool saved = false;
        std::shared_ptr<Toast> message;  // for the message area, if any
    };

private:
    void _onAuthState();
    void _onTenantAssets(TenantAssets assets);
    void _onSaved(Saved outcome);
    void _setError(QString error);
    void _setSettingsBusy(bool busy);

    std::shared_ptr<AuthBloc> _auth;
    std::shared_ptr<TenantConfigService> _tenantConfig;
    MessageArea* _messages;
    QString _logoUrl, _tenantName, _slug, _error;
    bool _settingsBusy = false;
};

}  // namespace vxgo
