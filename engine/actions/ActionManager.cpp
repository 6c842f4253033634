#include "engine/actions/ActionManager.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/actions/Action.h"

namespace engine {

ActionManager::~ActionManager() {
    removeAllActions();
}

ActionManager::Element* ActionManager::find(const Node* target) {
    auto it = m_elements.find(target);
    return it == m_elements.end() ? nullptr : &it->second;
}
const ActionManager::Element* ActionManager::find(const Node* target) const {
    auto it = m_elements.find(target);
    return it == m_elements.end() ? nullptr : &it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    Element* e = find(target);
    if (!e) {
        e = &m_elements[target];
        e->target = target;
        e->paused = paused;
        m_order.push_back(target);
    }
    RefPtr<Action> keep(action);
    e->actions.push_back(keep);
    action->startWithTarget(target);
}

void ActionManager::detach(Element& e, std::size_t index) {
    RefPtr<Action> a = e.actions[index];
    e.actions.erase(e.actions.begin() + static_cast<std::ptrdiff_t>(index));
    a->stop();
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Node* target = action->getOriginalTarget();
    Element* e = find(target);
    if (!e) return;
    for (std::size_t i = 0; i < e->actions.size(); ++i) {
        if (e->actions[i].get() == action) {
            detach(*e, i);
            return;
        }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Element* e = find(target);
    if (!e) return;
    for (std::size_t i = 0; i < e->actions.size(); ++i) {
        if (e->actions[i]->getTag() == tag) {
            detach(*e, i);
            return;
        }
    }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    Element* e = find(target);
    if (!e) return;
    for (std::size_t i = e->actions.size(); i-- > 0;) {
        if (i < e->actions.size() && e->actions[i]->getTag() == tag) detach(*e, i);
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Element* e = find(target);
    if (!e) return;
    std::vector<RefPtr<Action>> actions;
    actions.swap(e->actions);
    m_elements.erase(target);
    std::erase(m_order, target);
    for (auto& a : actions)
        a->stop();
}

void ActionManager::removeAllActions() {
    for (Node* target : std::vector<Node*>(m_order))
        removeAllActionsFromTarget(target);
    m_elements.clear();
    m_order.clear();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    const Element* e = find(target);
    if (!e) return nullptr;
    for (const auto& a : e->actions) {
        if (a->getTag() == tag) return a.get();
    }
    return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    const Element* e = find(target);
    return e ? e->actions.size() : 0;
}

std::size_t ActionManager::getNumberOfRunningActions() const {
    std::size_t n = 0;
    for (const auto& [t, e] : m_elements)
        n += e.actions.size();
    return n;
}

void ActionManager::pauseTarget(Node* target) {
    if (Element* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* e = find(target)) e->paused = false;
}

void ActionManager::update(float dt) {
    // Copies, because actions may add and remove targets and actions while they run.
    m_frameOrder.assign(m_order.begin(), m_order.end());
    for (Node* target : m_frameOrder) {
        Element* e = find(target);
        if (!e || e->paused || e->actions.empty()) continue;
        // Holding the target keeps it alive while its actions run, even when one removes it.
        RefPtr<Node> keepTarget(target);
        m_frameActions.assign(e->actions.begin(), e->actions.end());
        for (const RefPtr<Action>& action : m_frameActions) {
            e = find(target);
            if (!e) break;
            auto same = [&](const RefPtr<Action>& a) { return a.get() == action.get(); };
            auto pos = std::find_if(e->actions.begin(), e->actions.end(), same);
            if (pos == e->actions.end() || e->paused) continue;  // stopped by an earlier action
            action->step(dt);
            e = find(target);
            if (!e) break;
            pos = std::find_if(e->actions.begin(), e->actions.end(),
                               [&](const RefPtr<Action>& a) { return a.get() == action.get(); });
            if (pos != e->actions.end() && action->isDone()) {
                detach(*e, static_cast<std::size_t>(pos - e->actions.begin()));
            }
        }
        m_frameActions.clear();  // before the target may go
    }
    // Forget targets that have nothing left to run.
    std::erase_if(m_order, [this](Node* t) {
        Element* e = find(t);
        if (e && e->actions.empty()) {
            m_elements.erase(t);
            return true;
        }
        return !e;
    });
}

}  // namespace engine
