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
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // Each site known by its id; kept while the next load runs, emptied by an error.
    Q_PROPERTY(vxgo::KeyedListModel* sites READ sitesModel CONSTANT)

public:
    enum class Body { Loading, Error, Empty, List };
    Q_ENUM(Body)

    explicit SiteListViewModel(AttendanceScreensPtr screens, QObject* parent = nullptr);

    Body body() const { return _body; }
    QString errorMessage() const { return _errorMessage; }
    KeyedListModel* sitesModel() const { return _sites; }
    QVariantList sites() const { return _sites->toVariantList(); }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void open(int index);
    Q_INVOKABLE void back();

signals:
    void bodyChanged();
    void errorMessageChanged();

private:
    void _update();

    AttendanceScreensPtr _screens;
    Body _body = Body::Empty;
    QString _errorMessage;
    KeyedListModel* _sites;
};

}  // namespace vxgo
