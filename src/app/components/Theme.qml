pragma Singleton
import QtQuick
import Vxgo.Components

// The one light theme of the application.
QtObject {
    readonly property color brand: "#FC5E2E"
    readonly property color brandDark: "#E0360C"
    readonly property color error: "#EF4444"
    readonly property color errorContainer: "#FEE2E2"
    readonly property color errorContainerText: "#7F1D1D"
    readonly property color primaryContainer: "#FFE4DA"
    readonly property color primaryContainerText: "#5C1A00"
    readonly property color text: "#0A0A0A"
    readonly property color secondaryText: "#6B7280"
    readonly property color fieldLabel: "#374151"
    readonly property color border: "#E5E7EB"
    readonly property color success: "#22C55E"
    readonly property color successDark: "#16A34A"
    readonly property color background: "#FFFFFF"

    readonly property string fontFamily: "Inter"
    // Material Icons, under the name the program registers its own copy with.
    readonly property string iconFamily: "Vxgo App Icons"
    readonly property int radius: 10
}
