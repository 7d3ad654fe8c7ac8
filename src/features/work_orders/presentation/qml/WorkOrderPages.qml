pragma Singleton
import QtQuick

// The work-order pages the window can open by name. They are found by
// file, not by type: a page imports this module, so naming its type here
// would make the module depend on itself.
QtObject {
    readonly property var files: ({
        "WorkOrderListPage": "WorkOrderListPage.qml",
        "WorkOrderDetailPage": "WorkOrderDetailPage.qml",
    })
    property var _loaded: ({})

    function component(name) {
        const file = files[name]
        if (!file) return null
        if (!_loaded[name]) _loaded[name] = Qt.createComponent(Qt.resolvedUrl(file))
        return _loaded[name]
    }
}
