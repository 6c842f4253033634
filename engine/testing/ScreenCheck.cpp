// The screen checklist (see ScreenCheck.h): one walk of the shown tree in drawing order collects
// the readable and pressable widgets with their rectangles and layers, then the rules are applied.
#include "engine/testing/ScreenCheck.h"

#include <algorithm>
#include <cstdio>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/text/Label.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widgets.h"

namespace engine::testing {
namespace {

constexpr float kScreenWidth = 1920.0f;
constexpr float kScreenHeight = 1080.0f;
constexpr float kEdgeTolerance = 1.0f;

struct Item {
    const Node* node;
    Rect rect;
    int nLayer;
    const Node* pMover;  // the scroll view or clipping panel it moves with, or none
};

std::string NameOf(const Node* node) {
    std::string path;
    for (const Node* p = node; p != nullptr && p->getParent() != nullptr; p = p->getParent()) {
        std::string part = p->getName().empty() ? p->getDescription() : p->getName();
        path = path.empty() ? part : part + "/" + path;
    }
    const std::string text = node->getDumpText();
    if (!text.empty()) {
        std::size_t nCut = std::min<std::size_t>(text.size(), 40);
        while (nCut < text.size() && (static_cast<unsigned char>(text[nCut]) & 0xC0) == 0x80) --nCut;  // whole characters
        path += " \"" + text.substr(0, nCut) + "\"";
    }
    return path;
}

std::string RectText(const Rect& r) {
    char sz[96];
    std::snprintf(sz, sizeof(sz), "(%.0f,%.0f %.0fx%.0f)", r.getMinX(), r.getMinY(), r.size.width, r.size.height);
    return sz;
}

bool IsReadOrPressed(const Node* node) {
    return dynamic_cast<const ui::Button*>(node) != nullptr || dynamic_cast<const ui::CheckBox*>(node) != nullptr ||
           dynamic_cast<const ui::Text*>(node) != nullptr || dynamic_cast<const ui::TextBMFont*>(node) != nullptr ||
           dynamic_cast<const ui::TextAtlas*>(node) != nullptr;
}

bool IsText(const Node* node) {
    return dynamic_cast<const ui::Text*>(node) != nullptr || dynamic_cast<const ui::TextBMFont*>(node) != nullptr ||
           dynamic_cast<const ui::TextAtlas*>(node) != nullptr;
}

bool Moves(const Node* node) {
    if (dynamic_cast<const ui::ScrollView*>(node) != nullptr) return true;
    auto* layout = dynamic_cast<const ui::Layout*>(node);
    return layout != nullptr && layout->isClippingEnabled();
}

bool IsAncestor(const Node* a, const Node* b) {
    for (const Node* p = b->getParent(); p != nullptr; p = p->getParent())
        if (p == a) return true;
    return false;
}

bool IsEmptyText(const Node* node) { return IsText(node) && node->getDumpText().empty(); }

class Walker {
public:
    void walk(const Node* node, const Node* pMover) {
        if (node == nullptr || !node->isVisible()) return;
        if (dynamic_cast<const ui::DialogMask*>(node) != nullptr) ++m_nLayer;
        std::vector<const Node*> children(node->getChildren().begin(), node->getChildren().end());
        std::stable_sort(children.begin(), children.end(),
                         [](const Node* a, const Node* b) { return a->getLocalZOrder() < b->getLocalZOrder(); });
        std::size_t i = 0;
        const Node* pChildMover = Moves(node) ? node : pMover;
        for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) walk(children[i], pChildMover);
        if (IsReadOrPressed(node) && !IsEmptyText(node)) m_Items.push_back({node, node->getWorldBoundingBox(), m_nLayer, pMover});
        for (; i < children.size(); ++i) walk(children[i], pChildMover);
    }
    std::vector<Item> m_Items;

private:
    int m_nLayer = 0;
};

}  // namespace

std::vector<ScreenProblem> checkScreen(const Node* root) {
    if (root == nullptr) root = Director::getInstance()->getRunningScene();
    std::vector<ScreenProblem> problems;
    if (root == nullptr) return problems;
    Walker walker;
    walker.walk(root, nullptr);
    const std::vector<Item>& items = walker.m_Items;

    for (const Item& item : items) {
        // Outside the screen (what moves inside a scroll view is clipped by it, and is not).
        if (item.pMover == nullptr &&
            (item.rect.getMinX() < -kEdgeTolerance || item.rect.getMinY() < -kEdgeTolerance ||
             item.rect.getMaxX() > kScreenWidth + kEdgeTolerance || item.rect.getMaxY() > kScreenHeight + kEdgeTolerance))
            problems.push_back({"outside", NameOf(item.node) + " " + RectText(item.rect)});

        // A text given a box holds its lines.
        if (auto* text = dynamic_cast<const ui::Text*>(item.node); text != nullptr && !text->isIgnoreContentAdaptWithSize()) {
            const Size box = text->getContentSize();
            const Size lines = text->getVirtualRenderer()->getTextBounds().size;
            if (lines.width > box.width + kEdgeTolerance || lines.height > box.height + kEdgeTolerance) {
                char sz[96];
                std::snprintf(sz, sizeof(sz), " needs %.0fx%.0f in a box of %.0fx%.0f", lines.width, lines.height,
                              box.width, box.height);
                problems.push_back({"text", NameOf(item.node) + sz});
            }
        }
        // A text on a button keeps a margin inside it.
        if (IsText(item.node) && dynamic_cast<const ui::Button*>(item.node->getParent()) != nullptr) {
            const Rect button = item.node->getParent()->getWorldBoundingBox();
            if (item.rect.getMinX() < button.getMinX() + kButtonTextMargin ||
                item.rect.getMaxX() > button.getMaxX() - kButtonTextMargin ||
                item.rect.getMinY() < button.getMinY() + kButtonTextMargin ||
                item.rect.getMaxY() > button.getMaxY() - kButtonTextMargin)
                problems.push_back({"text", NameOf(item.node) + " " + RectText(item.rect) + " touches its button " +
                                                RectText(button)});
        }

        // A button's own title fits it, with the same margin.
        if (auto* button = dynamic_cast<const ui::Button*>(item.node);
            button != nullptr && button->getTitleRenderer() != nullptr && !button->getTitleText().empty()) {
            const Size title = button->getTitleRenderer()->getContentSize();
            const Size size = button->getContentSize();
            if (title.width > size.width - 2 * kButtonTextMargin || title.height > size.height - 2 * kButtonTextMargin) {
                char sz[96];
                std::snprintf(sz, sizeof(sz), " title %.0fx%.0f on a button of %.0fx%.0f", title.width, title.height,
                              size.width, size.height);
                problems.push_back({"text", NameOf(item.node) + sz});
            }
        }
    }

    // Overlaps on one layer; things that scroll only among those that scroll with them.
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            const Item& a = items[i];
            const Item& b = items[j];
            if (a.nLayer != b.nLayer || a.pMover != b.pMover) continue;
            if (IsAncestor(a.node, b.node) || IsAncestor(b.node, a.node)) continue;
            const float fWidth = std::min(a.rect.getMaxX(), b.rect.getMaxX()) - std::max(a.rect.getMinX(), b.rect.getMinX());
            const float fHeight = std::min(a.rect.getMaxY(), b.rect.getMaxY()) - std::max(a.rect.getMinY(), b.rect.getMinY());
            if (fWidth > kOverlapTolerance && fHeight > kOverlapTolerance)
                problems.push_back({"overlap", NameOf(a.node) + " " + RectText(a.rect) + " and " + NameOf(b.node) + " " +
                                                   RectText(b.rect)});
        }
    }
    return problems;
}

std::string describeProblems(const std::vector<ScreenProblem>& problems) {
    std::string text;
    for (const ScreenProblem& p : problems) text += p.what + ": " + p.detail + "\n";
    return text;
}

}  // namespace engine::testing
