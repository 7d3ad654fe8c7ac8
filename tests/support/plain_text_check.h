#pragma once

// Names from outside as a window shows them: every item that draws text
// holding one of them must draw it as typed (plain text), never as styled
// text that would load an image or restyle itself.

#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

namespace vxgo::test {

// Names a tenant, a supervisor or the service could give, each a way that
// styled text would change: an image to load, a tag, an entity.
inline const QStringList kHostileNames{QStringLiteral("<img src=x>Ana"), QStringLiteral("<b>Bodega</b> Sur"),
                                       QStringLiteral("Tom &amp; Jerry")};

namespace detail {
inline void collectTexts(QQuickItem* item, QList<QQuickItem*>& out) {
    if (!item || !item->isVisible()) return;
    // Text and its subclasses (Label) draw `text` by `textFormat`.
    if (item->inherits("QQuickText")) out.append(item);
    for (auto* child : item->childItems()) collectTexts(child, out);
}
}  // namespace detail

// The visible items (the overlay's popups included) that draw one of
// `names` as anything but plain text, as "TEXT (format N)".
inline QStringList styledNames(QQuickWindow* window, const QStringList& names = kHostileNames) {
    QList<QQuickItem*> texts;
    QQuickItem* root = window->contentItem();
    detail::collectTexts(root->parentItem() ? root->parentItem() : root, texts);
    QStringList found;
    for (auto* item : texts) {
        const QString text = item->property("text").toString();
        const bool outside =
            std::any_of(names.begin(), names.end(), [&](const QString& name) { return text.contains(name); });
        constexpr int kPlainText = 0;  // Text.PlainText
        if (outside && item->property("textFormat").toInt() != kPlainText)
            found << QStringLiteral("%1 (format %2)").arg(text).arg(item->property("textFormat").toInt());
    }
    return found;
}

// The visible items that draw exactly `text`.
inline int itemsShowing(QQuickWindow* window, const QString& text) {
    QList<QQuickItem*> texts;
    QQuickItem* root = window->contentItem();
    detail::collectTexts(root->parentItem() ? root->parentItem() : root, texts);
    return int(std::count_if(texts.begin(), texts.end(),
                             [&](QQuickItem* item) { return item->property("text").toString() == text; }));
}

}  // namespace vxgo::test
