import QtQuick
import Vxgo.Team

// The page of each view model the team's screens push, by type (see
// AttendancePages).
QtObject {
    readonly property Component team: Component { TeamPage {} }

    function component(viewModel: QtObject): Component {
        if (viewModel instanceof TeamViewModel) return team
        return null
    }
}
