#pragma once

#include "core/models/keyed_list_model.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace vxgo {

// The lists the view models hand out, as QML sees them: pages bind to their
// `count` and `loading`, and the QML tools check those bindings.
struct KeyedListModelType {
    Q_GADGET
    QML_FOREIGN(vxgo::KeyedListModel)
    QML_NAMED_ELEMENT(KeyedListModel)
    QML_UNCREATABLE("A list comes from its view model")
};

}  // namespace vxgo
