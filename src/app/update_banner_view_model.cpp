/*
 * Turns update states into banner content and tells QML which parts changed. Each stateChanged of
 * the cubit recomputes the whole content, and _show() swaps it in and signals the differences;
 * act() carries the button press back to the cubit.
 */
#include "app/update_banner_view_model.h"

#include <utility>

namespace vxgo {

// The values below are positional, in the field order of UpdateBannerContent, so reordering its
// fields means changing each case here.
UpdateBannerContent updateBannerContent(const UpdateState& state) {
    using L = UpdateBannerContent::Leading;
    switch (state.status) {
        case UpdateStatus::idle:
            return {};
        case UpdateStatus::ready:
            return {true, L::Icon, QStringLiteral("system_update"), QStringLiteral("Hay una nueva versión disponible."),
                    QStringLiteral("Actualizar"), true, false};
        case UpdateStatus::syncing:
            return {true, L::Spinner, {}, QStringLiteral("Sincronizando tus datos antes de actualizar…"), {}, false, false};
        case UpdateStatus::applying:
            return {true, L::Spinner, {}, QStringLiteral("Aplicando actualización…"), {}, false, false};
        // The state's own message wins; kFailed stands in only when there is none.
        case UpdateStatus::blocked:
            return {true, L::Icon, QStringLiteral("cloud_off"),
                    state.message.value_or(QString::fromUtf8(UpdateCubit::kFailed)), QStringLiteral("Reintentar"),
                    false, true};
    }
    // Reached only by a value outside the enumerators above; the banner is then hidden, as for
    // idle.
    return {};
}

UpdateBannerViewModel::UpdateBannerViewModel(std::shared_ptr<UpdateCubit> cubit, QObject* parent)
    : QObject(parent), _cubit(std::move(cubit)), _content(updateBannerContent(_cubit->state())) {
    // Passing this as context ends the connection with the view model, so the lambda cannot run on
    // a destroyed one.
    connect(_cubit.get(), &BlocBase::stateChanged, this, [this] { _show(updateBannerContent(_cubit->state())); });
}

// The text goes last: the banner's message is spoken as it changes, by
// then with its colours and its action.
void UpdateBannerViewModel::_show(UpdateBannerContent content) {
    // Swapped before any signal, so a slot that reads another property already sees the new
    // content.
    const UpdateBannerContent before = std::exchange(_content, std::move(content));
    if (_content.visible != before.visible) emit visibleChanged();
    // Follows leading, not the bool: going from idle to ready (None to Icon) signals although
    // spinner() stays false.
    if (_content.leading != before.leading) emit spinnerChanged();
    if (_content.icon != before.icon) emit iconChanged();
    if (_content.actionLabel != before.actionLabel) emit actionLabelChanged();
    if (_content.filledAction != before.filledAction) emit filledActionChanged();
    if (_content.blocked != before.blocked) emit blockedChanged();
    if (_content.text != before.text) emit textChanged();
}

void UpdateBannerViewModel::act() {
    const auto status = _cubit->state().status;
    // A press that lands once syncing or applying has begun does nothing.
    if (status == UpdateStatus::ready || status == UpdateStatus::blocked) _cubit->applyUpdate();
}

}  // namespace vxgo
