pragma Singleton
import QtQuick
import Vxgo.Attendance

// The page of each view model the worker's screens push, by type: a page
// or view model renamed without this is a QML check failing, not a page
// that never opens. Built on the first page pushed.
QtObject {
    readonly property Component home: Component { AttendanceHomePage {} }
    readonly property Component siteList: Component { SiteListPage {} }
    readonly property Component checkIn: Component { CheckInPage {} }
    readonly property Component unsentEntries: Component { UnsentEntriesPage {} }

    function component(viewModel: QtObject): Component {
        if (viewModel instanceof AttendanceHomeViewModel) return home
        if (viewModel instanceof SiteListViewModel) return siteList
        if (viewModel instanceof CheckInViewModel) return checkIn
        if (viewModel instanceof UnsentEntriesViewModel) return unsentEntries
        return null
    }
}
