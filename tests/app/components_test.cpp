// The shared controls' own behaviour, outside any page.

#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Walks the whole subtree, root included, through childItems(). A null root counts as 0, so a
// button without a content item fails the label check below instead of crashing.
int countItems(QQuickItem* root, const std::function<bool(QQuickItem*)>& matches) {
    if (!root) return 0;
    int n = matches(root) ? 1 : 0;
    for (auto* child : root->childItems()) n += countItems(child, matches);
    return n;
}

}  // namespace

TEST(PrimaryButton, ShowsARunningProgressCircleInsteadOfItsLabelOnlyWhileBusy) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Vxgo.Components\nPrimaryButton { text: \"Continuar\" }", QUrl());
    std::unique_ptr<QObject> created(component.create());
    auto* button = qobject_cast<QQuickItem*>(created.get());
    // create() gives null when the QML does not load, and errorString() then says why.
    ASSERT_NE(button, nullptr) << component.errorString().toStdString();

    auto* content = button->property("contentItem").value<QQuickItem*>();
    // isVisible() also takes hidden ancestors into account, so an indicator that stays in the tree
    // while hidden is not counted.
    auto spinning = [&] {
        return countItems(content, [](QQuickItem* i) {
            return i->inherits("QQuickBusyIndicator") && i->isVisible() && i->property("running").toBool();
        });
    };
    // Exactly one match is required, so a label shown twice fails as well.
    auto labelShown = [&] {
        return countItems(content, [](QQuickItem* i) {
                   return i->inherits("QQuickText") && i->isVisible() && i->property("text") == QStringLiteral("Continuar");
               }) == 1;
    };

    EXPECT_EQ(spinning(), 0);
    EXPECT_TRUE(labelShown());
    EXPECT_TRUE(button->isEnabled());

    button->setProperty("busy", true);
    EXPECT_EQ(spinning(), 1);
    EXPECT_FALSE(labelShown());
    EXPECT_FALSE(button->isEnabled());

    // The way back is checked too: a button that stayed busy once set would pass everything above.
    button->setProperty("busy", false);
    EXPECT_EQ(spinning(), 0);
    EXPECT_TRUE(labelShown());
    EXPECT_TRUE(button->isEnabled());
}
