#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariantMap>

namespace vxgo {

// A list shown on screen: rows of named values, each known by the value of
// one key role. Setting new rows changes only what differs (rows removed,
// inserted or moved, values changed), with the model's own signals, so a
// view keeps the delegates of the rows that stay, and a refresh that brings
// the same rows costs no delegate at all.
//
// Every row should hold every role; a role a row lacks reads as undefined.
// Keys should be unique; a key met twice is matched once and the other row
// is inserted as new.
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    KeyedListModel(QList<QByteArray> roles, QByteArray keyRole, QObject* parent = nullptr);

    int count() const { return static_cast<int>(_rows.size()); }
    bool loading() const { return _loading; }
    void setLoading(bool loading);

    // The rows as they are now (tests, view models).
    const QList<QVariantMap>& rows() const { return _rows; }
    QVariantList toVariantList() const;
    // Replaces the rows, signalling only the differences.
    void setRows(QList<QVariantMap> rows);
    // The row at `index` as a map (QML: details of a chosen row); empty out of range.
    Q_INVOKABLE QVariantMap get(int index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();
    void loadingChanged();

private:
    QString _keyOf(const QVariantMap& row) const;
    void _changeRow(int at, const QVariantMap& row);

    QList<QByteArray> _roles;
    QByteArray _key;
    QList<QVariantMap> _rows;
    bool _loading = false;
};

}  // namespace vxgo
