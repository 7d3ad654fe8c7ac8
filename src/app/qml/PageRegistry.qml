import QtQml
import Vxgo.Attendance
import Vxgo.Supervision
import Vxgo.QrHost
import Vxgo.Team
import Vxgo.WorkOrders

// The page of a pushed view model, from the feature modules' registries.
// Built on the first page pushed: importing the features is not needed to
// draw the first screen.
QtObject {
    readonly property AttendancePages attendance: AttendancePages {}
    readonly property SupervisionPages supervision: SupervisionPages {}
    readonly property QrHostPages qrHost: QrHostPages {}
    readonly property TeamPages team: TeamPages {}
    readonly property WorkOrderPages workOrders: WorkOrderPages {}

    function component(viewModel: QtObject): Component {
        return attendance.component(viewModel)
            ?? supervision.component(viewModel)
            ?? qrHost.component(viewModel)
            ?? team.component(viewModel)
            ?? workOrders.component(viewModel)
    }
}
