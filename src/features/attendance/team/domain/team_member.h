#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vxgo {

// A person of the organisation as team management shows them.
struct AppUser {
    QString id;  // "u" and a number
    QString displayName;
    QString username;  // shown with a leading "@"
    bool active = true;
    bool isSupervisor = false;
    bool operator==(const AppUser&) const = default;
};

// A crew and the supervisors who lead it.
struct Crew {
    QString id;  // "c" and a number
    QString name;
    QStringList supervisorIds;
    QStringList supervisorNames;  // for showing
    bool operator==(const Crew&) const = default;
};

}  // namespace vxgo
