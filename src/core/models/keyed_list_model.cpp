/*
 * Turns each new list of rows into removals, moves, insertions and value changes on the rows
 * already held, matched by key. Every structural change to the rows sits between the begin and end
 * calls Qt asks for, so a view and the rows agree at each step. Views read the result through
 * data, whose role numbers count up from Qt::UserRole in the order of the role names given at
 * construction.
 */
#include "core/models/keyed_list_model.h"

#include <QSet>

namespace vxgo {

KeyedListModel::KeyedListModel(QList<QByteArray> roles, QByteArray keyRole, QObject* parent)
    : QAbstractListModel(parent), _roles(std::move(roles)), _key(std::move(keyRole)) {}

void KeyedListModel::setLoading(bool loading) {
    if (_loading == loading) return;
    _loading = loading;
    emit loadingChanged();
}

QVariantList KeyedListModel::toVariantList() const {
    QVariantList list;
    list.reserve(_rows.size());
    for (const auto& row : _rows) list.append(row);
    return list;
}

QString KeyedListModel::_keyOf(const QVariantMap& row) const {
    return row.value(QString::fromLatin1(_key)).toString();
}

// Stores the row before announcing it, since views read the new values while dataChanged is
// handled. When rows differ only in a value that is no role, the list of changed roles stays
// empty, which Qt takes as all roles.
void KeyedListModel::_changeRow(int at, const QVariantMap& row) {
    if (_rows.at(at) == row) return;
    QList<int> changed;
    for (int role = 0; role < _roles.size(); ++role) {
        const QString name = QString::fromLatin1(_roles.at(role));
        if (_rows.at(at).value(name) != row.value(name)) changed.append(Qt::UserRole + role);
    }
    _rows[at] = row;
    const QModelIndex index = createIndex(at, 0);
    emit dataChanged(index, index, changed);
}

// Three steps, each keeping the rows before it in the new order: the rows
// whose key is gone are removed; then, position by position, the row the new
// list has there is kept (its values changed if they differ), moved up from
// further down, or inserted.
void KeyedListModel::setRows(QList<QVariantMap> rows) {
    const int before = count();
    QSet<QString> wanted;
    for (const auto& row : rows) wanted.insert(_keyOf(row));
    // Going from the end keeps the lower indexes valid while rows are removed. A run of neighbours
    // leaves in one removal: with A B C D held and D A E wanted, B and C go as rows 1 to 2,
    // leaving A D.
    for (int at = count() - 1; at >= 0; --at) {
        if (wanted.contains(_keyOf(_rows.at(at)))) continue;
        int first = at;
        while (first > 0 && !wanted.contains(_keyOf(_rows.at(first - 1)))) --first;
        beginRemoveRows(QModelIndex(), first, at);
        _rows.remove(first, at - first + 1);
        endRemoveRows();
        at = first;
    }
    for (int at = 0; at < rows.size(); ++at) {
        const QString key = _keyOf(rows.at(at));
        if (at < count() && _keyOf(_rows.at(at)) == key) {
            _changeRow(at, rows.at(at));
            continue;
        }
        int found = -1;
        // Rows before this position are already settled, so the search starts after it. In the
        // example D is found at 1 and moved to 0, A then stays at 1, and E is inserted at 2.
        for (int later = at + 1; later < count(); ++later) {
            if (_keyOf(_rows.at(later)) == key) {
                found = later;
                break;
            }
        }
        if (found >= 0) {
            beginMoveRows(QModelIndex(), found, found, QModelIndex(), at);
            _rows.move(found, at);
            endMoveRows();
            _changeRow(at, rows.at(at));
        } else {
            beginInsertRows(QModelIndex(), at, at);
            _rows.insert(at, rows.at(at));
            endInsertRows();
        }
    }
    // What is left past the new list's end was matched twice by key.
    if (count() > rows.size()) {
        beginRemoveRows(QModelIndex(), static_cast<int>(rows.size()), count() - 1);
        _rows.resize(rows.size());
        endRemoveRows();
    }
    if (count() != before) emit countChanged();
}

QVariantMap KeyedListModel::get(int index) const {
    if (index < 0 || index >= count()) return {};
    return _rows.at(index);
}

int KeyedListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant KeyedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const int at = role - Qt::UserRole;
    if (at < 0 || at >= _roles.size()) return {};
    return _rows.at(index.row()).value(QString::fromLatin1(_roles.at(at)));
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int role = 0; role < _roles.size(); ++role) names.insert(Qt::UserRole + role, _roles.at(role));
    return names;
}

}  // namespace vxgo
