import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    required property SessionGate gate
    required property SnackBarHost messages
    required property UpdateBannerViewModel updateBanner

    width: 1024
    height: 720
    minimumWidth: 360
    minimumHeight: 560
    visible: true
    title: "Vorlantix GO"
    color: Theme.background
    font.family: Theme.fontFamily
    font.capitalization: Font.MixedCase

    Material.theme: Material.Light
    Material.primary: Theme.brand
    Material.accent: Theme.brand
    Material.background: Theme.background
    Material.foreground: Theme.text

    // Every page is framed: the update banner on top, the footer below.
    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        UpdateBanner {
            Layout.fillWidth: true
            viewModel: window.updateBanner
        }

        StackView {
            id: navigator
            objectName: "navigator"
            Layout.fillWidth: true
            Layout.fillHeight: true
            initialItem: Loader {
                id: gateView
                objectName: "gateView"
            }
        }

        PoweredByFooter { Layout.fillWidth: true }
    }

    SnackBar {
        anchors.fill: parent
        host: window.messages
    }

    function showScreen() {
        const urls = {
            [SessionGate.Splash]: "SplashPage.qml",
            [SessionGate.TenantEntry]: "../../features/auth/presentation/qml/TenantEntryPage.qml",
            [SessionGate.Login]: "../../features/auth/presentation/qml/LoginPage.qml",
            [SessionGate.Lock]: "../../features/auth/presentation/qml/LockScreen.qml",
            [SessionGate.SignedIn]: "AppLauncherPage.qml",
        }
        const screen = window.gate.screen
        const props = screen === SessionGate.Splash ? {}
                    : { viewModel: screen === SessionGate.SignedIn ? window.gate.page.launcher : window.gate.page }
        gateView.setSource(Qt.resolvedUrl(urls[screen]), props)
    }

    Connections {
        target: window.gate
        function onScreenChanged() { window.showScreen() }
        function onClosePagesRequested() { navigator.pop(null) }
    }
    Component.onCompleted: showScreen()
}
