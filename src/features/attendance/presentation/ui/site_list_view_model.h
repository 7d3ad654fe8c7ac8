#pragma once

#include "core/models/keyed_list_model.h"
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
    // Each site known by its id; kept while the next load runs, emptied by an error.
    Q_PROPERTY(QAbstractListModel* sites READ sitesModel CONSTANT)

public:
    explicit SiteListViewModel(AttendanceScreensPtr screens, QObject* parent = nullptr);

    QString body() const { return _body; }
    QString errorMessage() const { return _errorMessage; }
    KeyedListModel* sitesModel() const { return _sites; }
    QVariantList sites() const { return _sites->toVariantList(); }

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
    KeyedListModel* _sites;
};

}  // namespace vxgo
