/*
 * Holds the team screens' rules as plain functions over values, plus the selection behind the
 * assign dialog; none of them keeps state outside its arguments or its own object.
 */
#include "features/attendance/team/domain/team_rules.h"

namespace vxgo {

QList<AppUser> supervisorCandidates(const QList<AppUser>& users) {
    QList<AppUser> candidates;
    for (const auto& user : users)
        if (user.isSupervisor && user.active) candidates.append(user);
    return candidates;
}

// Repeated ids are dropped, the first one keeping its place: {u11, u13, u11} becomes {u11, u13}.
// setSelected keeps the list free of duplicates in the same way.
SupervisorSelection::SupervisorSelection(const QStringList& currentSupervisorIds) {
    for (const auto& id : currentSupervisorIds)
        if (!_ids.contains(id)) _ids.append(id);
}

bool SupervisorSelection::isSelected(const QString& userId) const { return _ids.contains(userId); }

void SupervisorSelection::setSelected(const QString& userId, bool selected) {
    if (!selected) {
        _ids.removeAll(userId);
    } else if (!_ids.contains(userId)) {
        // An id cleared and ticked again moves to the end: {u11, u13} becomes {u13, u11}.
        _ids.append(userId);
    }
}

QString crewSupervisorsLine(const Crew& crew) {
    const QString names = crew.supervisorNames.isEmpty() ? QStringLiteral("Sin supervisores")
                                                         : crew.supervisorNames.join(QStringLiteral(", "));
    return QStringLiteral("Supervisores: ") + names;
}

QString userStatusLine(const AppUser& user) {
    return QStringLiteral("@") + user.username + QStringLiteral(" · ") +
           (user.active ? QStringLiteral("Activo") : QStringLiteral("Inactivo"));
}

QString avatarInitial(const QString& displayName) {
    if (displayName.isEmpty()) return QStringLiteral("?");
    // A whole character, also outside the Basic Multilingual Plane.
    const qsizetype length = displayName.at(0).isHighSurrogate() && displayName.size() > 1 ? 2 : 1;
    // Upper case is taken of the whole piece, as it may be longer than its source: "ß" gives "SS".
    return displayName.left(length).toUpper();
}

std::optional<NewUserInput> newUserInput(const QString& displayName, const QString& username, bool isSupervisor) {
    NewUserInput input{displayName.trimmed(), username.trimmed(), isSupervisor};
    // Checked after trimming, so a field of spaces counts as empty.
    if (input.displayName.isEmpty() || input.username.isEmpty()) return std::nullopt;
    return input;
}

std::optional<QString> newCrewName(const QString& name) {
    QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

}  // namespace vxgo
