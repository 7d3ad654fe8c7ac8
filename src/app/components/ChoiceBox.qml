pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vxgo.Components

// The one drop-down of the program. Its items are names from outside (sites,
// check-in points): the default drop-down shows them, in its field and in
// its list, as styled text, so a name like "<img src=x>" would load an
// image (and crash Qt 6.4 when the list opens) or restyle itself. Here
// every name is plain text, shown exactly as typed.
ComboBox {
    id: box
    // Shown in the field while nothing is chosen.
    property string placeholder: ""
    font.pixelSize: Theme.bodySize
    displayText: currentIndex < 0 ? placeholder : currentText

    contentItem: Label {
        leftPadding: 12
        rightPadding: box.indicator ? box.indicator.width : 0
        verticalAlignment: Text.AlignVCenter
        text: box.displayText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: box.font
        color: box.currentIndex < 0 ? Theme.secondaryText : Theme.text
        Accessible.ignored: true
    }

    delegate: ItemDelegate {
        id: choice
        required property int index
        // A list of names, or an item model whose `textRole` holds them.
        required property var model
        objectName: "choiceItem"
        width: ListView.view ? ListView.view.width : box.width
        highlighted: box.highlightedIndex === index
        text: String(box.textRole ? model[box.textRole] : model.modelData)
        Accessible.name: text
        contentItem: Label {
            text: choice.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font: box.font
            color: Theme.text
            Accessible.ignored: true
        }
    }
}
