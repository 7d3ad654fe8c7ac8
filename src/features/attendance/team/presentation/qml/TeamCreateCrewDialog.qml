import QtQuick
import Vxgo.Components
import Vxgo.Attendance
import Vxgo.Team

// "Crear cuadrilla": a name; Enter in the field creates.
AppDialog {
    id: createCrewDialog
    required property TeamViewModel viewModel
    objectName: "createCrewDialog"
    title: "Crear cuadrilla"

    function create() {
        if (createCrewDialog.viewModel.createCrew(crewNameField.text)) close()
    }
    onAboutToShow: crewNameField.text = ""
    onOpened: crewNameField.forceActiveFocus()

    LabelledField {
        label: "Nombre de la cuadrilla"
        DialogTextField {
            id: crewNameField
            objectName: "crewNameField"
            capitalizeWords: true
            placeholderText: "Nombre de la cuadrilla"
            Accessible.name: "Nombre de la cuadrilla"
            onAccepted: createCrewDialog.create()
        }
    }

    buttons: [
        DialogButton {
            objectName: "createCrewConfirm"
            text: "Crear"
            onClicked: createCrewDialog.create()
        },
        DialogButton {
            objectName: "createCrewCancel"
            text: "Cancelar"
            onClicked: createCrewDialog.close()
        }
    ]
}
