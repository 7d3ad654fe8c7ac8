import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vxgo.Components
import Vxgo.Attendance
import Vxgo.Team

// "Crear usuario": a name, a username and whether the user supervises;
// Enter in a field creates.
AppDialog {
    id: createUserDialog
    required property TeamViewModel viewModel
    objectName: "createUserDialog"
    title: "Crear usuario"

    function create() {
        if (createUserDialog.viewModel.createUser(nameField.text, usernameField.text, supervisorBox.checked))
            close()
    }
    onAboutToShow: {
        nameField.text = ""
        usernameField.text = ""
        supervisorBox.checked = false
    }
    onOpened: nameField.forceActiveFocus()

    LabelledField {
        label: "Nombre"
        DialogTextField {
            id: nameField
            objectName: "userNameField"
            capitalizeWords: true
            placeholderText: "Nombre"
            Accessible.name: "Nombre"
            onAccepted: createUserDialog.create()
        }
    }
    LabelledField {
        label: "Usuario"
        DialogTextField {
            id: usernameField
            objectName: "userUsernameField"
            placeholderText: "Usuario"
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            Accessible.name: "Usuario"
            onAccepted: createUserDialog.create()
        }
    }
    CheckBox {
        id: supervisorBox
        objectName: "userSupervisorBox"
        text: "Es supervisor"
        Accessible.name: text
    }

    buttons: [
        DialogButton {
            objectName: "createUserConfirm"
            text: "Crear"
            onClicked: createUserDialog.create()
        },
        DialogButton {
            objectName: "createUserCancel"
            text: "Cancelar"
            onClicked: createUserDialog.close()
        }
    ]
}
