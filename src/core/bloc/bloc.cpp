#include "core/bloc/bloc.h"

namespace vxgo {
Q_LOGGING_CATEGORY(lcBloc, "vxgo.bloc", QtCriticalMsg)
}
