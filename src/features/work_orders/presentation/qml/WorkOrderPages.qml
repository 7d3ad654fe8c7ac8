import QtQuick
import Vxgo.WorkOrders

// The page of each view model the work-order screens push, by type: a page
// or view model renamed without this is a QML check failing, not a page
// that never opens. Built with the window's registry, on the first page
// pushed (see AttendancePages).
QtObject {
    readonly property Component list: Component { WorkOrderListPage {} }
    readonly property Component detail: Component { WorkOrderDetailPage {} }

    function component(viewModel: QtObject): Component {
        if (viewModel instanceof WorkOrderListViewModel) return list
        if (viewModel instanceof WorkOrderDetailViewModel) return detail
        return null
    }
}
