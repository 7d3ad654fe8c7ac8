import QtQuick
import Vxgo.Components
import QtQuick.Controls
import QtQuick.Controls.Material

// An outlined text field with the error text below it.
Column {
    id: root
    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias echoMode: field.echoMode
    property alias field: field
    property string errorText: ""
    property Item trailing: null
    signal accepted()
    spacing: 4

    TextField {
        id: field
        width: parent.width
        font.pixelSize: Theme.bodySize
        leftPadding: 16
        rightPadding: root.trailing ? 48 : 16
        topPadding: 14
        bottomPadding: 14
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        selectByMouse: true
        Material.accent: root.errorText.length > 0 ? Theme.error : Theme.brand
        Accessible.name: placeholderText
        onAccepted: root.accepted()
        background: Rectangle {
            radius: Theme.radius
            color: "transparent"
            border.width: field.activeFocus ? 2 : 1
            border.color: root.errorText.length > 0 ? Theme.error
                        : field.activeFocus ? Theme.brand : Theme.border
        }
    }

    // Spoken when it appears; typing goes back into the field, and
    // Shift+Tab too.
    SpokenAlert {
        objectName: "fieldErrorAlert"
        width: parent.width
        height: errorLabel.implicitHeight
        visible: root.errorText.length > 0
        text: root.errorText
        returnTo: field

        Label {
            id: errorLabel
            objectName: "fieldError"
            width: parent.width
            text: root.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.error
            font.pixelSize: Theme.footnoteSize
            font.underline: parent.activeFocus
            leftPadding: 16
            Accessible.ignored: true
        }
    }
}
