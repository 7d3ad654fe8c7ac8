pragma ComponentBehavior: Bound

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
    onOpened: {
        if (candidates.count > 0) (candidates.itemAt(0) as Item).forceActiveFocus()
        else assignSave.forceActiveFocus()
    }

    Label {
        objectName: "assignEmpty"
        Layout.fillWidth: true
        visible: candidates.count === 0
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
            required property string userId
            required property string displayName
            required property string username
            required property bool selected
            objectName: "candidate_" + candidate.userId
            Layout.fillWidth: true
            checked: candidate.selected
            text: candidate.displayName
            Accessible.name: candidate.displayName + " " + candidate.username
            Keys.onReturnPressed: assignDialog.save()
            Keys.onEnterPressed: assignDialog.save()
            // The box shows its row, which setAssignSelected keeps up to
            // date: the row stays from one opening of the dialog to the
            // next. Bound again in case a toggle replaced the binding.
            onToggled: {
                assignDialog.viewModel.setAssignSelected(candidate.userId, candidate.checked)
                candidate.checked = Qt.binding(() => candidate.selected)
            }
            contentItem: Column {
                leftPadding: candidate.indicator.width + candidate.spacing
                Label {
                    text: candidate.displayName
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.bodySize
                    color: Theme.text
                    Accessible.ignored: true
                }
                Label {
                    text: candidate.username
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
