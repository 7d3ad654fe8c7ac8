pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance
import Vxgo.Supervision

// Who is checked in right now, by site.
Page {
    id: page
    objectName: "supervisorDashboardPage"
    required property SupervisorDashboardViewModel viewModel
    readonly property bool wide: width >= 760
    background: Rectangle { color: Theme.background }
    Accessible.name: "Supervisión"

    // Qt 6.4's qmllint does not know StandardKey; the line tells it so.
    Shortcut { sequence: StandardKey.Refresh; onActivated: page.viewModel.reload() } // qmllint disable unqualified

    header: SupervisionHeaderBar {
        title: "Supervisión"
        subtitle: page.viewModel.displayName
        onBack: page.viewModel.back()

        SupervisionAction {
            objectName: "teamButton"
            visible: page.viewModel.showTeam
            iconName: "groups"
            label: "Equipo"
            showLabel: page.wide
            onClicked: page.viewModel.openTeam()
        }
        SupervisionAction {
            objectName: "qrHostButton"
            visible: page.viewModel.showQrHost
            iconName: "qr_code"
            label: "Modo QR Host"
            showLabel: page.wide
            onClicked: page.viewModel.openQrHost()
        }
        SupervisionAction {
            objectName: "refreshButton"
            iconName: "refresh"
            label: "Actualizar"
            onClicked: page.viewModel.reload()
        }
        SupervisionAction {
            objectName: "signOutButton"
            iconName: "logout"
            label: "Cerrar sesión"
            onClicked: page.viewModel.signOut()
        }
    }

    LoadingState {
        objectName: "dashboardLoading"
        anchors.fill: parent
        visible: page.viewModel.phase === SupervisorDashboardViewModel.Loading
    }

    ErrorState {
        objectName: "dashboardError"
        anchors.fill: parent
        visible: page.viewModel.phase === SupervisorDashboardViewModel.Error
        message: page.viewModel.errorMessage
        onRetry: page.viewModel.reload()
    }

    Flickable {
        id: list
        objectName: "dashboardList"
        anchors.fill: parent
        visible: page.viewModel.phase === SupervisorDashboardViewModel.Loaded
        contentHeight: Math.max(body.implicitHeight + 32, height + 1)
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}
        // Pulling the list down and letting go reloads it.
        onDragEnded: if (verticalOvershoot < -64) page.viewModel.reload()

        Label {
            objectName: "dashboardEmpty"
            visible: page.viewModel.empty
            width: list.width - 48
            x: 24
            y: Math.max(24, list.height / 2 - height / 2)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.viewModel.emptyText
            textFormat: Text.PlainText
            color: Theme.secondaryText
            font.pixelSize: Theme.bodySize
        }

        ColumnLayout {
            id: body
            x: 16
            y: 16
            width: list.width - 32
            spacing: 0

            Repeater {
                model: page.viewModel.groups
                delegate: ColumnLayout {
                    id: group
                    required property string siteName
                    required property string badge
                    // This site's own tile model.
                    required property QtObject tiles
                    required property int index
                    objectName: "siteGroup" + group.index
                    Layout.fillWidth: true
                    spacing: 4

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        spacing: 8
                        Label {
                            objectName: "siteName"
                            Layout.fillWidth: true
                            text: group.siteName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Theme.subtitleSize
                            font.weight: Font.Bold
                            color: Theme.text
                        }
                        Rectangle {
                            radius: height / 2
                            color: Theme.successContainer
                            implicitWidth: badge.implicitWidth + 16
                            implicitHeight: badge.implicitHeight + 6
                            Label {
                                id: badge
                                objectName: "siteBadge"
                                anchors.centerIn: parent
                                text: group.badge
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.footnoteSize
                                font.weight: Font.DemiBold
                                color: Theme.successDark
                            }
                        }
                    }

                    Repeater {
                        model: group.tiles
                        delegate: RowLayout {
                            id: tile
                            required property string recordId
                            required property string userName
                            required property string subtitle
                            objectName: "recordTile_" + tile.recordId
                            Layout.fillWidth: true
                            Layout.minimumHeight: 60
                            spacing: 12

                            Rectangle {
                                width: 40; height: 40; radius: 20
                                color: Theme.primaryContainer
                                Icon { anchors.centerIn: parent; name: "person"; size: 22; color: Theme.brand }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    objectName: "recordName"
                                    Layout.fillWidth: true
                                    text: tile.userName
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: Theme.bodySize
                                    color: Theme.text
                                }
                                Label {
                                    objectName: "recordSubtitle"
                                    Layout.fillWidth: true
                                    text: tile.subtitle
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: Theme.captionSize
                                    color: Theme.secondaryText
                                }
                            }
                            DialogButton {
                                objectName: "closeRecordButton"
                                visible: page.viewModel.canClose
                                text: "Cerrar"
                                onClicked: confirmDialog.ask(tile.recordId, tile.userName)
                            }
                        }
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        height: 1
                        color: Theme.border
                    }
                }
            }
        }
    }

    // "Cerrar asistencia": only "Cerrar" answers yes; Escape, a tap outside
    // and "Cancelar" (which has the focus, so Enter is a no) answer no.
    AppDialog {
        id: confirmDialog
        objectName: "closeConfirmDialog"
        title: "Cerrar asistencia"
        property string recordId
        property string userName

        function ask(id, name) {
            recordId = id
            userName = name
            open()
        }
        onOpened: cancelButton.forceActiveFocus()

        Label {
            objectName: "closeConfirmText"
            Layout.fillWidth: true
            text: page.viewModel.confirmText(confirmDialog.userName)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodySize
            color: Theme.text
        }

        buttons: [
            DialogButton {
                objectName: "closeConfirmYes"
                text: "Cerrar"
                onClicked: {
                    confirmDialog.close()
                    page.viewModel.confirmClose(confirmDialog.recordId)
                }
            },
            DialogButton {
                id: cancelButton
                objectName: "closeConfirmNo"
                text: "Cancelar"
                onClicked: confirmDialog.close()
            }
        ]
    }
}
