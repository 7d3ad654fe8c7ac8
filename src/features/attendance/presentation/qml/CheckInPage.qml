import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance

Page {
    id: page
    objectName: "checkInPage"
    required property CheckInViewModel viewModel
    readonly property var vm: viewModel
    Accessible.name: title
    title: viewModel.title
    background: Rectangle { color: Theme.background }

    header: AttendanceHeader {
        title: page.vm.title
        onBackClicked: page.vm.back()
    }

    LoadingState { anchors.fill: parent; visible: page.vm.body === "loading" }
    Label {
        objectName: "checkInError"
        visible: page.vm.body === "error"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: page.vm.errorMessage
        textFormat: Text.PlainText
        color: Theme.text
        font.pixelSize: Theme.bodySize
    }

    Flickable {
        anchors.fill: parent
        visible: page.vm.body === "panel"
        contentHeight: panel.implicitHeight + 32
        clip: true
        ColumnLayout {
            id: panel
            y: 16
            width: Math.min(page.width - 32, 560)
            x: Math.max(16, (page.width - width) / 2)
            spacing: 16

            InfoCard {
                Layout.fillWidth: true
                implicitHeight: statusColumn.implicitHeight + 32
                ColumnLayout {
                    id: statusColumn
                    anchors.centerIn: parent
                    spacing: 6
                    Icon {
                        Layout.alignment: Qt.AlignHCenter
                        name: page.vm.onSite ? "check_circle" : "radio_button_unchecked"
                        size: 44
                        color: page.vm.onSite ? Theme.successDark : Theme.secondaryText
                    }
                    Label {
                        objectName: "statusText"
                        Layout.alignment: Qt.AlignHCenter
                        text: page.vm.statusText
                        textFormat: Text.PlainText
                        color: page.vm.onSite ? Theme.successDark : Theme.secondaryText
                        font.pixelSize: Theme.titleSize
                        font.weight: Font.Bold
                    }
                    Label {
                        objectName: "sinceText"
                        visible: page.vm.onSite
                        Layout.alignment: Qt.AlignHCenter
                        text: page.vm.sinceText
                        textFormat: Text.PlainText
                        color: Theme.secondaryText
                        font.pixelSize: Theme.bodySmallSize
                    }
                }
            }

            Rectangle {
                objectName: "geofenceBanner"
                visible: !page.vm.onSite && page.vm.bannerKind !== "none"
                Layout.fillWidth: true
                implicitHeight: bannerLabel.implicitHeight + 24
                radius: Theme.radius
                color: page.vm.bannerKind === "inside" ? Theme.successContainer
                     : page.vm.bannerKind === "outside" ? Theme.errorContainer : Theme.neutralContainer
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8
                    Icon {
                        name: page.vm.bannerKind === "inside" ? "where_to_vote"
                            : page.vm.bannerKind === "outside" ? "wrong_location" : "my_location"
                        color: page.vm.bannerKind === "inside" ? Theme.successDark
                             : page.vm.bannerKind === "outside" ? Theme.error : Theme.secondaryText
                    }
                    Label {
                        id: bannerLabel
                        objectName: "bannerText"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: page.vm.bannerText
                        textFormat: Text.PlainText
                        color: page.vm.bannerKind === "inside" ? Theme.successContainerText
                             : page.vm.bannerKind === "outside" ? Theme.errorContainerText : Theme.text
                        font.pixelSize: Theme.bodySmallSize
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                }
            }

            ColumnLayout {
                visible: !page.vm.onSite
                Layout.fillWidth: true
                spacing: 6
                ProgressBar {
                    visible: page.vm.pointsState === "loading"
                    Layout.fillWidth: true
                    indeterminate: true
                    Accessible.name: "Cargando puntos de control"
                }
                Label {
                    objectName: "pointsMessage"
                    visible: page.vm.pointsState === "empty" || page.vm.pointsState === "error"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: page.vm.pointsMessage
                    textFormat: Text.PlainText
                    color: page.vm.pointsState === "error" ? Theme.error : Theme.secondaryText
                    font.pixelSize: Theme.bodySmallSize
                }
                Label {
                    visible: page.vm.pointsState === "list"
                    text: "Punto de control"
                    textFormat: Text.PlainText
                    color: Theme.fieldLabel
                    font.pixelSize: Theme.captionSize
                }
                ChoiceBox {
                    objectName: "pointSelector"
                    visible: page.vm.pointsState === "list"
                    Layout.fillWidth: true
                    model: page.vm.pointNames
                    currentIndex: page.vm.selectedPoint
                    // A desktop drop-down shows something while nothing is
                    // chosen; choosing stays optional.
                    placeholder: "Elige un punto (opcional)"
                    Accessible.name: "Punto de control"
                    onActivated: (index) => page.vm.selectedPoint = index
                }
            }

            PrimaryButton {
                objectName: "checkInButton"
                visible: !page.vm.onSite
                Layout.fillWidth: true
                text: "CHECK-IN"
                iconName: "location_on"
                busy: page.vm.locating
                onClicked: page.vm.checkInWithGps()
            }
            Button {
                objectName: "qrCheckInButton"
                visible: !page.vm.onSite
                Layout.fillWidth: true
                implicitHeight: 48
                text: "Check-in con QR"
                font.pixelSize: Theme.bodySize
                font.capitalization: Font.MixedCase
                flat: true
                Accessible.name: text
                onClicked: page.vm.checkInWithQr()
                contentItem: Item {
                    implicitWidth: qrRow.implicitWidth
                    implicitHeight: qrRow.implicitHeight
                    Row {
                        id: qrRow
                        anchors.centerIn: parent
                        spacing: 8
                        Icon { objectName: "qrCheckInIcon"; anchors.verticalCenter: parent.verticalCenter; name: "qr_code_scanner"; size: 20; color: Theme.brand }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Check-in con QR"
                            textFormat: Text.PlainText
                            color: Theme.brand
                            font.pixelSize: Theme.bodySize
                            Accessible.ignored: true
                        }
                    }
                }
                background: Rectangle {
                    radius: Theme.radius
                    color: Theme.background
                    border.width: parent.visualFocus ? 2 : 1
                    border.color: Theme.brand
                }
            }
            Button {
                objectName: "checkOutButton"
                visible: page.vm.onSite
                Layout.fillWidth: true
                implicitHeight: 48
                text: "CHECK-OUT"
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
                Accessible.name: text
                onClicked: page.vm.checkOut()
                contentItem: Item {
                    implicitWidth: outRow.implicitWidth
                    implicitHeight: outRow.implicitHeight
                    Row {
                        id: outRow
                        anchors.centerIn: parent
                        spacing: 8
                        Icon { objectName: "checkOutIcon"; anchors.verticalCenter: parent.verticalCenter; name: "logout"; size: 20; color: Theme.onFill }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "CHECK-OUT"
                            textFormat: Text.PlainText
                            color: Theme.onFill
                            font.pixelSize: Theme.bodySize
                            font.weight: Font.DemiBold
                            Accessible.ignored: true
                        }
                    }
                }
                background: Rectangle {
                    radius: Theme.radius
                    color: parent.down ? Theme.errorPressed : Theme.error
                    border.width: parent.visualFocus ? 2 : 0
                    border.color: Theme.errorDark
                }
            }
        }
    }
}
