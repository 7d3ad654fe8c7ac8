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
    function component(viewModel: QtObject): Component {
        return AttendancePages.component(viewModel)
            ?? SupervisionPages.component(viewModel)
            ?? QrHostPages.component(viewModel)
            ?? TeamPages.component(viewModel)
            ?? WorkOrderPages.component(viewModel)
    }
}
