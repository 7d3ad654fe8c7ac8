import QtQuick
import Vxgo.Supervision

// The page of each view model the supervision screens push, by type (see
// AttendancePages).
QtObject {
    readonly property Component dashboard: Component { SupervisorDashboardPage {} }

    function component(viewModel: QtObject): Component {
        if (viewModel instanceof SupervisorDashboardViewModel) return dashboard
        return null
    }
}
