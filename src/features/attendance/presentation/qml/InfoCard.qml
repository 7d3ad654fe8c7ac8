import QtQuick
import Vxgo.Components
import Vxgo.Attendance

// A flat white card with the theme's border and corners.
Rectangle {
    color: Theme.background
    radius: Theme.radius
    border.width: 1
    border.color: Theme.border
}
