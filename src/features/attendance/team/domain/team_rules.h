#pragma once

// The decisions of the team screens and dialogs, kept here so that view
// models ask for them and tests reach them.

#include "features/attendance/team/domain/team_member.h"

#include <optional>

namespace vxgo {

// Who may be assigned to lead a crew: the users who are both supervisors
// and active, in the user list's order.
QList<AppUser> supervisorCandidates(const QList<AppUser>& users);

// The selection of the assign-supervisors dialog. It starts as the crew's
// current supervisors, whether or not they are still candidates: a current
// supervisor who is no longer a candidate (now inactive, or no longer a
// supervisor) is not offered, so it cannot be cleared, and saving keeps it.
class SupervisorSelection {
public:
    explicit SupervisorSelection(const QStringList& currentSupervisorIds);

    bool isSelected(const QString& userId) const;
    // Ticking adds the id at the end; clearing removes it.
    void setSelected(const QString& userId, bool selected);

    // What "Guardar" answers: the starting ids still selected, in their
    // order, then the added ones in the order they were ticked.
    const QStringList& ids() const { return _ids; }

private:
    QStringList _ids;
};

// "Supervisores: Lucía Herrera, Sofía Navarro", or "Supervisores: Sin
// supervisores" for a crew without any.
QString crewSupervisorsLine(const Crew& crew);

// "@amolina · Activo" / "@portega · Inactivo".
QString userStatusLine(const AppUser& user);

// The avatar letter: the display name's first character in upper case,
// "?" for an empty name.
QString avatarInitial(const QString& displayName);

// What the create-user dialog answers for its fields: both trimmed, or
// nothing (the dialog stays open) when either is empty after trimming.
struct NewUserInput {
    QString displayName;
    QString username;
    bool isSupervisor = false;
    bool operator==(const NewUserInput&) const = default;
};
std::optional<NewUserInput> newUserInput(const QString& displayName, const QString& username, bool isSupervisor);

// The create-crew dialog's answer: the trimmed name, or nothing when empty.
std::optional<QString> newCrewName(const QString& name);

}  // namespace vxgo
