#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

namespace vxgo {

// The platform hook that announces a new version of the program and applies
// it. An announcement moves the update state to "ready"; apply() is called
// only once the state has become "applying".
class UpdateBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~UpdateBridge() override = default;

    virtual QCoro::Task<> apply() = 0;

signals:
    void announced();
};

// Desktop builds update through their installer: nothing is announced and
// applying does nothing.
class NoopUpdateBridge : public UpdateBridge {
    Q_OBJECT
public:
    using UpdateBridge::UpdateBridge;
    QCoro::Task<> apply() override;
};

std::shared_ptr<UpdateBridge> createUpdateBridge();

}  // namespace vxgo
