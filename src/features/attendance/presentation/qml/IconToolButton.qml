import QtQuick
import QtQuick.Controls
import Vxgo.Components
import Vxgo.Attendance

// A title-bar icon button named by its tooltip.
ToolButton {
    id: control
    property string iconName: ""
    property string tip: ""
    property color iconColor: Theme.text
    focusPolicy: Qt.StrongFocus
    contentItem: Icon { name: control.iconName; color: control.enabled ? control.iconColor : Theme.border }
    Accessible.name: tip
    ToolTip.visible: hovered || visualFocus
    ToolTip.text: tip  // our own text: every use gives a literal
}
