import QtQml
import Vxgo.Attendance
import Vxgo.WorkOrders

// The feature modules' pages by type name. Built on the first page pushed:
// importing the features is not needed to draw the first screen.
QtObject {
    function component(name) {
        return AttendancePages.component(name)
            ?? SupervisionPages.component(name)
            ?? WorkOrderPages.component(name)
    }
}
