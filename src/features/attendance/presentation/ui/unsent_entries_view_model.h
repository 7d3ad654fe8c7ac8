#pragma once

#include "core/models/keyed_list_model.h"
#include "features/attendance/data/unsent_attendance.h"
#include "features/attendance/presentation/ui/attendance_screens.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vxgo {

// What of the worker's check-ins and check-outs has not reached the
// service: each with its state, the service's reason for a refusal, its
// attempts and last try; sent again one by one or all together; a refused
// one dismissed once read (its record stays on the device, marked as not
// sent); everything copied or saved as a file to settle it with a
// supervisor.
class UnsentEntriesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened from the attendance home")
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The entries, each known by its "entryId", with its "stateText"
    // (an item's own `state` is taken), "refused", "sending", "reason"…
    Q_PROPERTY(vxgo::KeyedListModel* rows READ rowsModel CONSTANT)
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(bool anyRefused READ anyRefused NOTIFY anyRefusedChanged)

public:
    explicit UnsentEntriesViewModel(AttendanceScreensPtr screens, QObject* parent = nullptr);
    ~UnsentEntriesViewModel() override;

    bool loading() const { return _loading; }
    KeyedListModel* rowsModel() const { return _rows; }
    QVariantList rows() const { return _rows->toVariantList(); }
    QString summary() const;
    bool anyRefused() const;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void retry(qint64 entryId);
    Q_INVOKABLE void retryAll();
    Q_INVOKABLE void dismiss(qint64 entryId);
    Q_INVOKABLE void copyReport();
    Q_INVOKABLE void saveReport();
    Q_INVOKABLE void back();

    // The text that settles them with a supervisor.
    QString report() const;
    // "1 registro sin enviar", "3 registros sin enviar"
    static QString countText(qsizetype n);

signals:
    void loadingChanged();
    void summaryChanged();
    void anyRefusedChanged();

private:
    void _onEntries(QList<UnsentAttendanceEntry> entries);
    QString _siteName(const QString& siteId) const;

    AttendanceScreensPtr _screens;
    int _watch = 0;
    bool _loading = true;       // until the first read has come
    bool _reading = false;
    bool _reloadAgain = false;  // a change came while reading
    QList<UnsentAttendanceEntry> _entries;
    KeyedListModel* _rows;
};

// Pushes the page; answers its view model, which the window deletes with
// the page.
UnsentEntriesViewModel* openUnsentEntries(const AttendanceScreensPtr& screens);

}  // namespace vxgo
