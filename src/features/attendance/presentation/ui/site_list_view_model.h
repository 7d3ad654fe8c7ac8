#pragma once

#include "features/attendance/presentation/ui/attendance_screens.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vxgo {

// The first step of a new check-in: the sites of the session's site machine.
class SiteListViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened from the attendance home")
    Q_PROPERTY(QString body READ body NOTIFY changed)  // "loading", "error", "empty", "list"
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QVariantList sites READ sites NOTIFY changed)

public:
    explicit SiteListViewModel(AttendanceScreensPtr screens, QObject* parent = nullptr);

    QString body() const { return _body; }
    QString errorMessage() const { return _errorMessage; }
    QVariantList sites() const { return _sites; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void open(int index);
    Q_INVOKABLE void back();

signals:
    void changed();

private:
    void _update();

    AttendanceScreensPtr _screens;
    QString _body;
    QString _errorMessage;
    QVariantList _sites;
};

}  // namespace vxgo
