// The few widget chores every part of a table does, each safe on a widget the layout lacks (null):
// showing or hiding, setting a text or a number label's text, finding a widget by name below
// another, and answering a press on the end of its touch.
#pragma once

#include <functional>
#include <string>

#include "engine/Node.h"
#include "engine/ui/Widgets.h"

namespace NS_ZiPaiTable {

inline void Show(engine::Node* pNode, bool bVisible) {
    if (pNode != nullptr) pNode->setVisible(bVisible);
}

// A text widget's text.
inline void SetText(engine::Node* pNode, const std::string& strText) {
    if (auto* pText = dynamic_cast<engine::ui::Text*>(pNode)) pText->setString(strText);
}

// A number label's text (the result panels' picture fonts).
inline void SetAtlas(engine::Node* pNode, const std::string& strText) {
    if (auto* pAtlas = dynamic_cast<engine::ui::TextAtlas*>(pNode)) pAtlas->setString(strText);
}

// The first widget of that name below pParent.
inline engine::Node* Below(engine::Node* pParent, const std::string& strName) {
    return pParent != nullptr ? pParent->findDescendantByName(strName) : nullptr;
}

// fn runs when a touch on the widget ends on it.
inline void OnPressed(engine::Node* pNode, std::function<void()> fn) {
    auto* pWidget = dynamic_cast<engine::ui::Widget*>(pNode);
    if (pWidget == nullptr || !fn) return;
    pWidget->addTouchEventListener(
        [fn = std::move(fn)](engine::Ref*, engine::ui::Widget::TouchEventType type) {
            if (type == engine::ui::Widget::TouchEventType::ENDED) fn();
        });
}

}  // namespace NS_ZiPaiTable
