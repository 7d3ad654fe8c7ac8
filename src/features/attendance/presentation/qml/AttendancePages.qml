pragma Singleton
import QtQuick
import Vxgo.Attendance

// The worker's attendance pages the window can open by name.
QtObject {
    readonly property Component home: Component { AttendanceHomePage {} }
    readonly property Component siteList: Component { SiteListPage {} }
    readonly property Component checkIn: Component { CheckInPage {} }
    readonly property Component scanner: Component { QrScannerPage {} }

    function component(name) {
        return ({
            "AttendanceHomePage": home,
            "SiteListPage": siteList,
            "CheckInPage": checkIn,
            "QrScannerPage": scanner
        })[name] ?? null
    }
}
