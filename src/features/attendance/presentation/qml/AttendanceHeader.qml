import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vxgo.Components
import Vxgo.Attendance

// The white title bar of the attendance pages: a back button, the title
// (and a small subtitle), and the page's actions.
ToolBar {
    id: bar
    property string title
    property string subtitle
    property bool showBack: true
    default property alias actions: actionRow.data
    signal backClicked()
    background: Rectangle {
        color: Theme.background
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 4
        IconToolButton {
            objectName: "backButton"
            visible: bar.showBack
            iconName: "arrow_back"
            tip: "Volver"
            onClicked: bar.backClicked()
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: bar.showBack ? 0 : 12
            spacing: 0
            Label {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: bar.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: Theme.compactTitleSize
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "pageSubtitle"
                visible: bar.subtitle.length > 0
                Layout.fillWidth: true
                text: bar.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.secondaryText
                font.pixelSize: Theme.footnoteSize
            }
        }
        Row { id: actionRow; spacing: 0 }
    }
}
