/*
 * Logs handler errors as warnings, which the category's default critical threshold hides.
 */
#include "core/bloc/bloc.h"

#include <QLoggingCategory>

namespace vxgo {

namespace {
Q_LOGGING_CATEGORY(lcBloc, "vxgo.bloc", QtCriticalMsg)
}

void logHandlerError(const char* what) { qCWarning(lcBloc) << "handler ended with an error:" << what; }

}  // namespace vxgo
