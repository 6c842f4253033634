// Runs the actions of every node. The Director updates it once per frame, before any scheduled
// callback, with the frame's dt.
#pragma once

#include <unordered_map>
#include <vector>

#include "engine/Ref.h"
#include "engine/actions/Action.h"

namespace engine {

class Action;
class Node;

class ActionManager {
public:
    ActionManager() = default;
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // Starts the action on the target (paused targets start it when they resume).
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    std::size_t getNumberOfRunningActions() const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    void update(float dt);

private:
    struct Element {
        Node* target = nullptr;
        std::vector<RefPtr<Action>> actions;
        bool paused = false;
    };
    Element* find(const Node* target);
    const Element* find(const Node* target) const;
    void detach(Element& e, std::size_t index);

    // Insertion order of targets keeps the update order stable from run to run.
    std::vector<Node*> m_order;
    // Working copies of update(), kept so a frame allocates nothing once they have grown.
    std::vector<Node*> m_frameOrder;
    std::vector<RefPtr<Action>> m_frameActions;
    std::unordered_map<const Node*, Element> m_elements;
};

}  // namespace engine
