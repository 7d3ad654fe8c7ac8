pragma Singleton
import QtQuick

// The worker's attendance pages the window can open by name. They are found
// by file and compiled on first use, not named by type: naming them here
// would make every page (and what it imports) load with the first window
// that imports this module.
QtObject {
    readonly property var files: ({
        "AttendanceHomePage": "AttendanceHomePage.qml",
        "SiteListPage": "SiteListPage.qml",
        "CheckInPage": "CheckInPage.qml",
        "UnsentEntriesPage": "UnsentEntriesPage.qml",
        // The scanner's page comes with its library, loaded before it opens.
        "QrScannerPage": "qrc:/qt/qml/Vxgo/Scanner/QrScannerPage.qml",
    })
    property var _loaded: ({})

    function component(name) {
        const file = files[name]
        if (!file) return null
        if (!_loaded[name]) _loaded[name] = Qt.createComponent(Qt.resolvedUrl(file))
        return _loaded[name]
    }
}
