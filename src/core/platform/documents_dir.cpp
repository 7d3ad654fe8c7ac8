/*
 * Returns the override made absolute against the current directory, or else the platform's
 * documents location.
 */
#include "core/platform/documents_dir.h"

#include <QDir>
#include <QStandardPaths>

namespace vxgo {

QString SystemDocumentsDir::path() const {
    if (_override) return QDir(*_override).absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

}  // namespace vxgo
