import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance

Page {
    id: page
    objectName: "checkInPage"
    required property CheckInViewModel viewModel
    Accessible.name: title
    title: viewModel.title
    background: Rectangle { color: Theme.background }

    header: AttendanceHeader {
        title: page.viewModel.title
        onBackClicked: page.viewModel.back()
    }

    LoadingState { anchors.fill: parent; visible: page.viewModel.body === CheckInViewModel.Body.Loading }
    Label {
        objectName: "checkInError"
        visible: page.viewModel.body === CheckInViewModel.Body.Error
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: page.viewModel.errorMessage
        textFormat: Text.PlainText
        color: Theme.text
        font.pixelSize: Theme.bodySize
    }

    Flickable {
        anchors.fill: parent
        visible: page.viewModel.body === CheckInViewModel.Body.Panel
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
                        name: page.viewModel.onSite ? "check_circle" : "radio_button_unchecked"
                        size: 44
                        color: page.viewModel.onSite ? Theme.successDark : Theme.secondaryText
                    }
                    Label {
                        objectName: "statusText"
                        Layout.alignment: Qt.AlignHCenter
                        text: page.viewModel.statusText
                        textFormat: Text.PlainText
                        color: page.viewModel.onSite ? Theme.successDark : Theme.secondaryText
                        font.pixelSize: Theme.titleSize
                        font.weight: Font.Bold
                    }
                    Label {
                        objectName: "sinceText"
                        visible: page.viewModel.onSite
                        Layout.alignment: Qt.AlignHCenter
                        text: page.viewModel.sinceText
                        textFormat: Text.PlainText
                        color: Theme.secondaryText
                        font.pixelSize: Theme.bodySmallSize
                    }
                }
            }

            Rectangle {
                objectName: "geofenceBanner"
                visible: !page.viewModel.onSite && page.viewModel.bannerKind !== CheckInViewModel.BannerKind.None
                Layout.fillWidth: true
                implicitHeight: bannerLabel.implicitHeight + 24
                radius: Theme.radius
                color: page.viewModel.bannerKind === CheckInViewModel.BannerKind.Inside ? Theme.successContainer
                     : page.viewModel.bannerKind === CheckInViewModel.BannerKind.Outside ? Theme.errorContainer : Theme.neutralContainer
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8
                    Icon {
                        name: page.viewModel.bannerKind === CheckInViewModel.BannerKind.Inside ? "where_to_vote"
                            : page.viewModel.bannerKind === CheckInViewModel.BannerKind.Outside ? "wrong_location" : "my_location"
                        color: page.viewModel.bannerKind === CheckInViewModel.BannerKind.Inside ? Theme.successDark
                             : page.viewModel.bannerKind === CheckInViewModel.BannerKind.Outside ? Theme.error : Theme.secondaryText
                    }
                    Label {
                        id: bannerLabel
                        objectName: "bannerText"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: page.viewModel.bannerText
                        textFormat: Text.PlainText
                        color: page.viewModel.bannerKind === CheckInViewModel.BannerKind.Inside ? Theme.successContainerText
                             : page.viewModel.bannerKind === CheckInViewModel.BannerKind.Outside ? Theme.errorContainerText : Theme.text
                        font.pixelSize: Theme.bodySmallSize
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                }
            }

            ColumnLayout {
                visible: !page.viewModel.onSite
                Layout.fillWidth: true
                spacing: 6
                ProgressBar {
                    visible: page.viewModel.pointsState === CheckInViewModel.PointsState.Loading
                    Layout.fillWidth: true
                    indeterminate: true
                    Accessible.name: "Cargando puntos de control"
                }
                Label {
                    objectName: "pointsMessage"
                    visible: page.viewModel.pointsState === CheckInViewModel.PointsState.Empty || page.viewModel.pointsState === CheckInViewModel.PointsState.Error
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: page.viewModel.pointsMessage
                    textFormat: Text.PlainText
                    color: page.viewModel.pointsState === CheckInViewModel.PointsState.Error ? Theme.error : Theme.secondaryText
                    font.pixelSize: Theme.bodySmallSize
                }
                Label {
                    visible: page.viewModel.pointsState === CheckInViewModel.PointsState.List
                    text: "Punto de control"
                    textFormat: Text.PlainText
                    color: Theme.fieldLabel
                    font.pixelSize: Theme.captionSize
                }
                ChoiceBox {
                    objectName: "pointSelector"
                    visible: page.viewModel.pointsState === CheckInViewModel.PointsState.List
                    Layout.fillWidth: true
                    model: page.viewModel.points
                    textRole: "name"
                    currentIndex: page.viewModel.selectedPoint
                    // A desktop drop-down shows something while nothing is
                    // chosen; choosing stays optional.
                    placeholder: "Elige un punto (opcional)"
                    Accessible.name: "Punto de control"
                    onActivated: (index) => page.viewModel.selectedPoint = index
                }
            }

            PrimaryButton {
                objectName: "checkInButton"
                visible: !page.viewModel.onSite
                Layout.fillWidth: true
                text: "CHECK-IN"
                iconName: "location_on"
                busy: page.viewModel.locating
                onClicked: page.viewModel.checkInWithGps()
            }
            Button {
                id: qrButton
                objectName: "qrCheckInButton"
                visible: !page.viewModel.onSite
                Layout.fillWidth: true
                implicitHeight: 48
                text: "Check-in con QR"
                font.pixelSize: Theme.bodySize
                font.capitalization: Font.MixedCase
                flat: true
                Accessible.name: text
                onClicked: page.viewModel.checkInWithQr()
                contentItem: ButtonContent {
                    iconName: "qr_code_scanner"
                    iconObjectName: "qrCheckInIcon"
                    text: "Check-in con QR"
                    font.pixelSize: Theme.bodySize
                    color: Theme.brand
                }
                background: Rectangle {
                    radius: Theme.radius
                    color: Theme.background
                    border.width: qrButton.visualFocus ? 2 : 1
                    border.color: Theme.brand
                }
            }
            Button {
                id: checkOutButton
                objectName: "checkOutButton"
                visible: page.viewModel.onSite
                Layout.fillWidth: true
                implicitHeight: 48
                text: "CHECK-OUT"
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
                Accessible.name: text
                onClicked: page.viewModel.checkOut()
                contentItem: ButtonContent {
                    iconName: "logout"
                    iconObjectName: "checkOutIcon"
                    text: "CHECK-OUT"
                    font: checkOutButton.font
                    color: Theme.onFill
                }
                background: Rectangle {
                    radius: Theme.radius
                    color: checkOutButton.down ? Theme.errorPressed : Theme.error
                    border.width: checkOutButton.visualFocus ? 2 : 0
                    border.color: Theme.errorDark
                }
            }
        }
    }
}
