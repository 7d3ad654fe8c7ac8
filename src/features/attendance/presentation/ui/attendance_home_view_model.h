#pragma once

#include "core/models/keyed_list_model.h"
#include "features/attendance/data/unsent_attendance.h"
#include "features/attendance/presentation/ui/attendance_screens.h"
#include "features/attendance/presentation/ui/history_range_picker.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vxgo {

// The worker's attendance home: the own records of a date range grouped by
// day with daily totals, the range filter, synchronise-now and the way to a
// new check-in.
class AttendanceHomeViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by openAttendanceHome")
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(bool canManageTeam READ canManageTeam CONSTANT)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // Day headers and records, each known by its "key"; a refresh changes
    // only the rows that differ. Kept while the next load runs.
    Q_PROPERTY(vxgo::KeyedListModel* rows READ rowsModel CONSTANT)
    // The label reads from the range, which changes as one.
    Q_PROPERTY(QString rangeLabel READ rangeLabel NOTIFY rangeChanged)
    Q_PROPERTY(bool isDefaultRange READ isDefaultRange NOTIFY rangeChanged)
    Q_PROPERTY(vxgo::HistoryRangePicker* picker READ picker CONSTANT)
    // "2 registros sin enviar · 1 rechazado"; empty when everything went.
    Q_PROPERTY(QString unsentText READ unsentText NOTIFY unsentTextChanged)
    Q_PROPERTY(bool unsentRefused READ unsentRefused NOTIFY unsentRefusedChanged)

public:
    enum class Body { Loading, Error, Empty, List };
    Q_ENUM(Body)

    explicit AttendanceHomeViewModel(AttendanceScreensPtr screens, QObject* parent = nullptr);
    ~AttendanceHomeViewModel() override;

    QString displayName() const { return _screens->displayName; }
    bool canManageTeam() const;
    Body body() const { return _body; }
    QString errorMessage() const { return _errorMessage; }
    KeyedListModel* rowsModel() const { return _rows; }
    QVariantList rows() const { return _rows->toVariantList(); }
    QString rangeLabel() const;
    bool isDefaultRange() const { return _isDefault; }
    HistoryRangePicker* picker() const { return _picker; }
    QString unsentText() const { return _unsentText; }
    bool unsentRefused() const { return _unsentRefused; }
    QDate rangeStart() const { return _start; }
    QDate rangeEnd() const { return _end; }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void resetRange();
    // Opens the picker with the current range preselected; confirm takes
    // the picked range.
    Q_INVOKABLE void preparePicker();
    Q_INVOKABLE void confirmPicker();
    void setRange(QDate start, QDate end);
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void newCheckIn();
    Q_INVOKABLE void openTeam();
    Q_INVOKABLE void openUnsent();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void back();

signals:
    void bodyChanged();
    void errorMessageChanged();
    void rangeChanged();
    void unsentTextChanged();
    void unsentRefusedChanged();

private:
    void _update();
    void _onSynchronised();
    void _readUnsent();
    void _onUnsent(std::optional<QList<UnsentAttendanceEntry>> read);
    QDate _today() const;

    AttendanceScreensPtr _screens;
    HistoryRangePicker* _picker;
    QDate _start;
    QDate _end;
    bool _isDefault = true;
    Body _body = Body::Loading;
    QString _errorMessage;
    KeyedListModel* _rows;
    int _unsentWatch = 0;
    bool _readingUnsent = false;
    bool _unsentAgain = false;
    QString _unsentText;
    bool _unsentRefused = false;
};

}  // namespace vxgo
