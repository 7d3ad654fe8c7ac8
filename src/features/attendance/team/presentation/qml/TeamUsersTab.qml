pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance
import Vxgo.Team

// The team page's users: each with its state and a switch that
// activates or deactivates it.
Item {
    id: tab
    required property TeamViewModel viewModel

    TeamEmptyLabel {
        objectName: "usersEmpty"
        visible: usersList.count === 0
        text: "No hay usuarios"
    }
    ListView {
        id: usersList
        objectName: "usersList"
        anchors.fill: parent
        bottomMargin: 88
        clip: true
        model: tab.viewModel.users
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            id: userRow
            required property string userId
            required property string displayName
            required property string initial
            required property bool isSupervisor
            required property string statusLine
            required property bool active
            objectName: "userRow_" + userRow.userId
            width: ListView.view.width
            height: 72

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 12

                Rectangle {
                    width: 40; height: 40; radius: 20
                    color: Theme.primaryContainer
                    Label {
                        objectName: "userInitial"
                        anchors.centerIn: parent
                        text: userRow.initial
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.subtitleSize
                        font.weight: Font.DemiBold
                        color: Theme.primaryContainerText
                        Accessible.ignored: true
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Label {
                            objectName: "userName"
                            Layout.fillWidth: !supervisorChip.visible
                            Layout.maximumWidth: userRow.width - 180
                            text: userRow.displayName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Theme.bodySize
                            color: Theme.text
                        }
                        Rectangle {
                            id: supervisorChip
                            visible: userRow.isSupervisor
                            radius: height / 2
                            color: Theme.primaryContainer
                            implicitWidth: chipLabel.implicitWidth + 14
                            implicitHeight: chipLabel.implicitHeight + 4
                            Label {
                                id: chipLabel
                                objectName: "supervisorChip"
                                anchors.centerIn: parent
                                text: "Supervisor"
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.tagSize
                                font.weight: Font.DemiBold
                                color: Theme.primaryContainerText
                            }
                        }
                        Item { Layout.fillWidth: supervisorChip.visible }
                    }
                    TeamSecondaryLabel {
                        objectName: "userStatus"
                        Layout.fillWidth: true
                        text: userRow.statusLine
                    }
                }
                Switch {
                    id: activeSwitch
                    objectName: "activeSwitch"
                    checked: userRow.active
                    // Drawn here so that it looks the same with every
                    // scene graph renderer.
                    indicator: Rectangle {
                        implicitWidth: 44
                        implicitHeight: 24
                        x: activeSwitch.width - width - activeSwitch.rightPadding
                        y: (activeSwitch.height - height) / 2
                        radius: 12
                        color: activeSwitch.checked ? Theme.successDark : Theme.inactive
                        border.width: activeSwitch.visualFocus ? 2 : 0
                        border.color: Theme.brandDark
                        Rectangle {
                            width: 18
                            height: 18
                            radius: 9
                            y: 3
                            x: activeSwitch.checked ? parent.width - width - 3 : 3
                            color: Theme.onFill
                        }
                    }
                    Accessible.name: "Activo: " + userRow.displayName
                    // The switch shows its row: setUserActive puts the asked
                    // state there until the answer, and the last loaded one
                    // back if the change is refused. Bound again in case a
                    // toggle replaced the binding.
                    onToggled: {
                        tab.viewModel.setUserActive(userRow.userId, activeSwitch.checked)
                        activeSwitch.checked = Qt.binding(() => userRow.active)
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                x: 16
                width: parent.width - 32
                height: 1
                color: Theme.border
            }
        }
    }
}
