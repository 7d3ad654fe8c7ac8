import QtQuick
import QtQuick.Controls
import Vxgo.Components

// The organisation's logo over its name, or the built-in logo over "GO".
// `caption` and `captionIsName` come from the page's view model.
Column {
    id: root
    property string logoUrl: ""
    property string caption: "GO"
    property bool captionIsName: false
    property int size: 72
    spacing: 8

    Item {
        width: root.width
        height: root.size
        Image {
            id: network
            objectName: "tenantLogoImage"
            anchors.fill: parent
            visible: root.logoUrl.length > 0 && status === Image.Ready
            source: root.logoUrl
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
            Accessible.role: Accessible.Graphic
            Accessible.name: root.captionIsName ? root.caption : "Vorlantix GO"
        }
        Image {
            objectName: "builtInLogoImage"
            anchors.fill: parent
            visible: !network.visible
            source: "qrc:/qt/qml/Vxgo/assets/images/logo.png"
            sourceSize.height: root.size * 2
            fillMode: Image.PreserveAspectFit
            smooth: true
            Accessible.role: Accessible.Graphic
            Accessible.name: "Vorlantix GO"
        }
    }

    Label {
        objectName: "tenantCaption"
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        text: root.caption
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.text
        font.weight: Font.Bold
        font.pixelSize: root.captionIsName ? Theme.captionSize : Theme.headlineSize
        font.letterSpacing: root.captionIsName ? 0.5 : 1.5
    }
}
