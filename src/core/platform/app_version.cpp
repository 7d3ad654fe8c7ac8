/*
 * Returns version texts compiled in from macros, which must expand to string literals for
 * QStringLiteral.
 */
#include "core/platform/app_version.h"

#include "vxgo_build_info.h"

namespace vxgo {

QString BuildAppVersion::versionName() const { return QStringLiteral(VXGO_VERSION_NAME); }
QString BuildAppVersion::buildNumber() const { return QStringLiteral(VXGO_BUILD_NUMBER); }

}  // namespace vxgo
