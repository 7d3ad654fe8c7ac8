import QtQuick
import Vxgo.QrHost

// The page of each view model the QR host's screens push, by type (see
// AttendancePages).
QtObject {
    readonly property Component setup: Component { QrHostSetupPage {} }
    readonly property Component kiosk: Component { QrHostPage {} }

    function component(viewModel: QtObject): Component {
        if (viewModel instanceof QrHostSetupViewModel) return setup
        if (viewModel instanceof QrHostViewModel) return kiosk
        return null
    }
}
