/*
 * Declares the update banner's content and the view model that exposes it to QML. The content is a
 * plain value computed from an update state; the view model holds the latest one, its getters read
 * from it, and each property has its own change signal. QML reads the properties and calls act()
 * for the button.
 */
#pragma once

#include "core/update/update_cubit.h"

#include <QObject>
#include <QQmlEngine>

#include <memory>

namespace vxgo {

// What the update banner shows for an update state.
struct UpdateBannerContent {
    // A single choice, so an icon and a spinner can never be asked for together.
    enum class Leading { None, Icon, Spinner };
    bool visible = false;
    Leading leading = Leading::None;
    QString icon;         // Material icon name when leading is Icon
    QString text;
    QString actionLabel;  // empty: no action
    // True for the update offer, false for the retry after a block.
    bool filledAction = false;
    bool blocked = false;  // error colours instead of the primary ones
    bool operator==(const UpdateBannerContent&) const = default;
};

// Depends on the state alone, so the mapping can be checked without a cubit or a view model.
UpdateBannerContent updateBannerContent(const UpdateState& state);

class UpdateBannerViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(bool spinner READ spinner NOTIFY spinnerChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY iconChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY actionLabelChanged)
    Q_PROPERTY(bool filledAction READ filledAction NOTIFY filledActionChanged)
    Q_PROPERTY(bool blocked READ blocked NOTIFY blockedChanged)

public:
    // The cubit must not be null: its state is read during construction, so the properties are
    // right before the first signal.
    explicit UpdateBannerViewModel(std::shared_ptr<UpdateCubit> cubit, QObject* parent = nullptr);

    bool visible() const { return _content.visible; }
    bool spinner() const { return _content.leading == UpdateBannerContent::Leading::Spinner; }
    QString icon() const { return _content.icon; }
    QString text() const { return _content.text; }
    QString actionLabel() const { return _content.actionLabel; }
    bool filledAction() const { return _content.filledAction; }
    bool blocked() const { return _content.blocked; }

    // Starts the update when it is ready, or retries it when blocked; both go through the cubit's
    // applyUpdate().
    Q_INVOKABLE void act();

signals:
    void visibleChanged();
    void spinnerChanged();
    void iconChanged();
    void textChanged();
    void actionLabelChanged();
    void filledActionChanged();
    void blockedChanged();

private:
    // Takes the complete new content and emits signals only for the fields that differ.
    void _show(UpdateBannerContent content);

    // Shared, so the cubit lives at least as long as the banner. Keep it declared before _content,
    // whose initial value is computed from it.
    std::shared_ptr<UpdateCubit> _cubit;
    UpdateBannerContent _content;
};

}  // namespace vxgo
