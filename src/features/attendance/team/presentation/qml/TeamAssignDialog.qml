import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance
import Vxgo.Team

// "Asignar supervisores" of a crew: a check box for each supervisor;
// closed without "Guardar", the choice is dropped.
AppDialog {
    id: assignDialog
    required property TeamViewModel viewModel
    objectName: "assignDialog"
    title: "Asignar supervisores"
    property bool saved: false

    function openFor(crewId) {
        assignDialog.viewModel.beginAssign(crewId)
        saved = false
        open()
    }
    function save() {
        saved = true
        assignDialog.viewModel.saveAssign()
        close()
    }
    onClosed: if (!saved) assignDialog.viewModel.cancelAssign()
    onOpened: (candidates.count > 0 ? candidates.itemAt(0) : assignSave).forceActiveFocus()

    Label {
        objectName: "assignEmpty"
        Layout.fillWidth: true
        visible: assignDialog.viewModel.assignCandidates.length === 0
        text: "No hay supervisores disponibles. Marca usuarios como supervisor primero."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.bodySmallSize
        color: Theme.secondaryText
    }
    Repeater {
        id: candidates
        model: assignDialog.viewModel.assignCandidates
        delegate: CheckBox {
            id: candidate
            required property var modelData
            objectName: "candidate_" + modelData.id
            Layout.fillWidth: true
            checked: modelData.selected
            text: modelData.displayName
            Accessible.name: modelData.displayName + " " + modelData.username
            Keys.onReturnPressed: assignDialog.save()
            Keys.onEnterPressed: assignDialog.save()
            onToggled: assignDialog.viewModel.setAssignSelected(modelData.id, checked)
            contentItem: Column {
                leftPadding: candidate.indicator.width + candidate.spacing
                Label {
                    text: candidate.modelData.displayName
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.bodySize
                    color: Theme.text
                    Accessible.ignored: true
                }
                Label {
                    text: candidate.modelData.username
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.footnoteSize
                    color: Theme.secondaryText
                    Accessible.ignored: true
                }
            }
        }
    }

    buttons: [
        DialogButton {
            id: assignSave
            objectName: "assignSave"
            text: "Guardar"
            onClicked: assignDialog.save()
        },
        DialogButton {
            objectName: "assignCancel"
            text: "Cancelar"
            onClicked: assignDialog.close()
        }
    ]
}
