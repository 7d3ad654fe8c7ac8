#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>

#include <memory>

namespace vxgo {

class TenantConfigService;

// The tenant entry page: checks the access ID, stores it and looks it up.
class TenantEntryViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    explicit TenantEntryViewModel(std::shared_ptr<TenantConfigService> tenantConfig, QObject* parent = nullptr);

    bool busy() const { return _busy; }
    QString errorText() const { return _error; }

    // "Continuar" or the keyboard's done action.
    Q_INVOKABLE void submit(const QString& accessId);

signals:
    void busyChanged();
    void errorTextChanged();
    // The user may go on to the sign-in page.
    void finished();

public:
    // What the lookup of an access ID came to.
    struct LookUp {
        bool proceed = false;
        QString error;
    };

private:
    void _onLookedUp(LookUp outcome);
    void _set(bool busy, QString error);

    std::shared_ptr<TenantConfigService> _tenantConfig;
    bool _busy = false;
    QString _error;
};

}  // namespace vxgo
