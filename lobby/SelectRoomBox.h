// SelectRoomBox: the room-number box of the lobby. A keypad (layout
// "SelectRoomBox/SelectRoomLayer.csb") fills six digit places; the sixth digit sends the join-room
// request for the number through the plaza mission. The plaza's answer comes back to the lobby
// ("onSubHandleRoom" 44 or 46).
//
// Inside the layout's second child (an image): tags 0-9 the digit buttons, 10 close, 11 clear,
// 12 delete, 13-18 the six places (a panel each, whose child 0 is a bitmap-font text; a hidden text
// is an empty place). The back key closes the box while it is shown (and no message box is above it).
// Main thread only.
#pragma once

#include <string>

#include "engine/Scene.h"
#include "engine/base/Event.h"
#include "kernel/KernelTypes.h"

namespace engine::ui {
class TextBMFont;
}

inline constexpr const char* SELECT_ROOM_LAYOUT_FILE = "SelectRoomBox/SelectRoomLayer.csb";

// The join-room request (plaza, 105 / 104).
#pragma pack(push, 1)
struct CMD_GP_JoinRoom {
    DWORD dwUserID;      // the global user record's
    DWORD dwRoomNumber;  // six digits, never starting with 0
};
#pragma pack(pop)
static_assert(sizeof(CMD_GP_JoinRoom) == 8);

enum SelectRoomTag : int {
    SELECT_TAG_DIGIT_FIRST = 0,
    SELECT_TAG_DIGIT_LAST = 9,
    SELECT_TAG_CLOSE = 10,
    SELECT_TAG_CLEAR = 11,
    SELECT_TAG_DELETE = 12,
    SELECT_TAG_PLACE_FIRST = 13,
    SELECT_TAG_PLACE_LAST = 18,
};

inline constexpr int ROOM_NUMBER_DIGITS = 6;
inline constexpr DWORD ROOM_NUMBER_MIN = 100000;
inline constexpr DWORD ROOM_NUMBER_MAX = 999999;

class SelectRoomBox : public engine::Layer {
public:
    static SelectRoomBox* create(WORD wKindID);

    void showSelectBox() { setVisible(true); }
    // Hides the box and empties the six places.
    void hideSelectBox();
    // Empties the six places.
    void resetNumber();
    // Sends the join-room request for a six-digit number (100000-999999) when the plaza mission
    // exists; any other number is dropped.
    void SendJoinRoom(DWORD dwRoomNumber);

    // The digits shown, in order ("" when empty).
    std::string getShownNumber() const;
    WORD getKindID() const { return m_wKindID; }
    // The image that holds the keypad and the places.
    engine::Node* getKeypad() const { return m_pKeypad; }

    std::string getDescription() const override { return "SelectRoomBox"; }

protected:
    explicit SelectRoomBox(WORD wKindID) : m_wKindID(wKindID) {}
    bool init() override;

private:
    void OnButton(int nTag);
    void OnDigit(int nDigit);
    void OnDelete();
    void OnKeyReleased(engine::KeyCode eKeyCode, engine::Event* pEvent);
    // The text of place nPlace (0-5), or null when the layout lacks it.
    engine::ui::TextBMFont* PlaceText(int nPlace) const;

    WORD m_wKindID;
    engine::Node* m_pRoot = nullptr;
    engine::Node* m_pKeypad = nullptr;
};
