import QtQuick
import Vxgo.Attendance

// The page of each view model the worker's screens push, by type: a page
// or view model renamed without this is a QML check failing, not a page
// that never opens. Built with the window's registry, on the first page
// pushed. (Not a singleton: a module's singletons load with every file that
// imports the module, and this one would load every page with the first.)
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
