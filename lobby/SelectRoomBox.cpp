// SelectRoomBox: the room-number box (see SelectRoomBox.h).
#include "lobby/SelectRoomBox.h"

#include <cstdio>

#include "engine/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "kernel/LvLog.h"
#include "lobby/PopupLayer.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/MissionPlaza.h"

SelectRoomBox* SelectRoomBox::create(WORD wKindID) {
    return autoreleaseCreated(new SelectRoomBox(wKindID));
}

bool SelectRoomBox::init() {
    if (!engine::Layer::init()) return false;
    m_pRoot = engine::LayoutLoader::createNode(SELECT_ROOM_LAYOUT_FILE);
    if (m_pRoot == nullptr) {
        LvLog("qlog: room number layout missing: %s", SELECT_ROOM_LAYOUT_FILE);
        return false;
    }
    addChild(m_pRoot);
    const auto& children = m_pRoot->getChildren();
    if (children.size() < 2) {
        LvLog("qlog: room number layout has no keypad: %s", SELECT_ROOM_LAYOUT_FILE);
        return false;
    }
    m_pKeypad = children[1];
    // The dimmed first child takes the touches meant for the lobby beneath the box.
    if (auto* pMask = dynamic_cast<engine::ui::Widget*>(children[0])) pMask->setTouchEnabled(true);

    for (int nTag = SELECT_TAG_DIGIT_FIRST; nTag <= SELECT_TAG_DELETE; ++nTag) {
        if (auto* pButton = dynamic_cast<engine::ui::Widget*>(m_pKeypad->getChildByTag(nTag))) {
            pButton->setTouchEnabled(true);
            pButton->addClickEventListener([this, nTag](engine::Ref*) { OnButton(nTag); });
        } else {
            LvLog("qlog: room number keypad lacks button %d", nTag);
        }
    }
    resetNumber();

    auto* pKeys = engine::EventListenerKeyboard::create();
    pKeys->onKeyReleased = [this](engine::KeyCode eKeyCode, engine::Event* pEvent) { OnKeyReleased(eKeyCode, pEvent); };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(pKeys, this);
    return true;
}

engine::ui::TextBMFont* SelectRoomBox::PlaceText(int nPlace) const {
    engine::Node* pPlace = m_pKeypad != nullptr ? m_pKeypad->getChildByTag(SELECT_TAG_PLACE_FIRST + nPlace) : nullptr;
    if (pPlace == nullptr || pPlace->getChildren().empty()) return nullptr;
    engine::Node* pText = pPlace->getChildByTag(0);
    if (pText == nullptr) pText = pPlace->getChildren().front();
    return dynamic_cast<engine::ui::TextBMFont*>(pText);
}

void SelectRoomBox::OnButton(int nTag) {
    if (nTag >= SELECT_TAG_DIGIT_FIRST && nTag <= SELECT_TAG_DIGIT_LAST) {
        OnDigit(nTag);
    } else if (nTag == SELECT_TAG_CLOSE) {
        hideSelectBox();
    } else if (nTag == SELECT_TAG_CLEAR) {
        resetNumber();
    } else if (nTag == SELECT_TAG_DELETE) {
        OnDelete();
    }
}

void SelectRoomBox::OnDigit(int nDigit) {
    LvLog("click number = %d", nDigit);
    for (int nPlace = 0; nPlace < ROOM_NUMBER_DIGITS; ++nPlace) {
        engine::ui::TextBMFont* pText = PlaceText(nPlace);
        if (pText == nullptr || pText->isVisible()) continue;
        char szDigit[4];
        std::snprintf(szDigit, sizeof(szDigit), "%d", nDigit);
        pText->setString(szDigit);
        pText->setVisible(true);
        if (nPlace == ROOM_NUMBER_DIGITS - 1) {
            DWORD dwRoomNumber = 0;
            for (int i = 0; i < ROOM_NUMBER_DIGITS; ++i) {
                engine::ui::TextBMFont* pPlace = PlaceText(i);
                const std::string& strDigit = pPlace != nullptr ? pPlace->getString() : std::string();
                const int nValue = strDigit.size() == 1 && strDigit[0] >= '0' && strDigit[0] <= '9' ? strDigit[0] - '0' : 0;
                dwRoomNumber = dwRoomNumber * 10 + static_cast<DWORD>(nValue);
            }
            LvLog("join current roomId = %d", static_cast<int>(dwRoomNumber));
            SendJoinRoom(dwRoomNumber);
        }
        return;
    }
}

void SelectRoomBox::OnDelete() {
    for (int nPlace = ROOM_NUMBER_DIGITS - 1; nPlace >= 0; --nPlace) {
        engine::ui::TextBMFont* pText = PlaceText(nPlace);
        if (pText != nullptr && pText->isVisible()) {
            pText->setVisible(false);
            return;
        }
    }
}

void SelectRoomBox::resetNumber() {
    for (int nPlace = 0; nPlace < ROOM_NUMBER_DIGITS; ++nPlace) {
        if (engine::ui::TextBMFont* pText = PlaceText(nPlace)) pText->setVisible(false);
    }
}

void SelectRoomBox::hideSelectBox() {
    setVisible(false);
    resetNumber();
}

std::string SelectRoomBox::getShownNumber() const {
    std::string strNumber;
    for (int nPlace = 0; nPlace < ROOM_NUMBER_DIGITS; ++nPlace) {
        engine::ui::TextBMFont* pText = PlaceText(nPlace);
        if (pText != nullptr && pText->isVisible()) strNumber += pText->getString();
    }
    return strNumber;
}

void SelectRoomBox::SendJoinRoom(DWORD dwRoomNumber) {
    if (dwRoomNumber < ROOM_NUMBER_MIN || dwRoomNumber > ROOM_NUMBER_MAX) return;
    CMissionPlaza* pPlaza = CMissionPlaza::m_pMissionPlaza;
    if (pPlaza == nullptr) return;
    const tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData();
    CMD_GP_JoinRoom request{};
    request.dwUserID = pUser != nullptr ? pUser->dwUserID : 0;
    request.dwRoomNumber = dwRoomNumber;
    pPlaza->SendJoinRoom(&request, sizeof(request));
}

void SelectRoomBox::OnKeyReleased(engine::KeyCode eKeyCode, engine::Event* pEvent) {
    if (eKeyCode != engine::KeyCode::KEY_BACK || !isVisibleInTree() || PopupLayer::popLayer != nullptr) return;
    hideSelectBox();
    pEvent->stopPropagation();  // the lobby beneath does not ask to quit as well
}
