pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance
import Vxgo.Team

// The team page's crews: each with its supervisors and "Asignar".
Item {
    id: tab
    required property TeamViewModel viewModel
    // "Asignar" on a crew's row.
    signal assignRequested(string crewId)

    TeamEmptyLabel {
        objectName: "crewsEmpty"
        visible: crewsList.count === 0
        text: "No hay cuadrillas"
    }
    ListView {
        id: crewsList
        objectName: "crewsList"
        anchors.fill: parent
        bottomMargin: 88
        clip: true
        model: tab.viewModel.crews
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            id: crewRow
            required property string crewId
            required property string name
            required property string supervisorsLine
            objectName: "crewRow_" + crewRow.crewId
            width: ListView.view.width
            height: 72

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 8
                spacing: 12
                Icon { name: "groups"; size: 26; color: Theme.secondaryText }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "crewName"
                        Layout.fillWidth: true
                        text: crewRow.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Theme.bodySize
                        color: Theme.text
                    }
                    TeamSecondaryLabel {
                        objectName: "crewSupervisors"
                        Layout.fillWidth: true
                        text: crewRow.supervisorsLine
                    }
                }
                DialogButton {
                    objectName: "assignButton"
                    text: "Asignar"
                    onClicked: tab.assignRequested(crewRow.crewId)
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
