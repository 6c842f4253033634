// CCreateRoomLayer: the create-room dialog of the lobby. It offers the options of a new PaoHuZi
// (kind 316) or PengHuZi (kind 324) room from the layout "CreateRoom/createRoomLayer.csb" (check
// boxes in pairs, exactly one of each pair selected) and sends the build-room request through the
// plaza mission. The plaza's answer comes back to the lobby ("onSubHandleRoom" 43 or 46).
//
// The back key closes the dialog while it is shown (and no message box is above it).
// Main thread only.
#pragma once

#include <string>

#include "engine/Scene.h"
#include "engine/base/Event.h"
#include "kernel/KernelTypes.h"

namespace engine {
class EventListenerTouchOneByOne;
class EventListenerKeyboard;
}  // namespace engine

namespace engine::ui {
class CheckBox;
class Widget;
}  // namespace engine::ui

inline constexpr const char* CREATE_ROOM_LAYOUT_FILE = "CreateRoom/createRoomLayer.csb";

inline constexpr WORD KIND_ID_PAOHUZI = 316;
inline constexpr WORD KIND_ID_PENGHUZI = 324;

// The build-room request (plaza, 105 / 103).
#pragma pack(push, 1)
struct CMD_GP_BuildRoom {
    WORD wKindID;        // 316 or 324
    DWORD dwUserID;      // the global user record's
    DWORD dwGameCount;   // 9 or 18 hands
    DWORD dwReserved;    // 0
    DWORD dwRule;        // 0: "CheckBoxDihu" chosen (ZhongZhuang), 1: "CheckBoxLianzhong" (LianZhuang)
};
#pragma pack(pop)
static_assert(sizeof(CMD_GP_BuildRoom) == 18);

// Tags of the dialog's check boxes; pairs are (3, 4), (5, 6), (7, 8), (9, 10), (11, 12).
enum CreateRoomTag : int {
    CREATE_TAG_PHZ_PICK9 = 3,
    CREATE_TAG_PHZ_PICK18 = 4,
    CREATE_TAG_PHZ_DIHU = 5,
    CREATE_TAG_PHZ_LIANZHONG = 6,
    CREATE_TAG_PENGHZ_PICK9 = 7,
    CREATE_TAG_PENGHZ_PICK18 = 8,
    CREATE_TAG_PENGHZ_DIHU = 9,
    CREATE_TAG_PENGHZ_LIANZHONG = 10,
    CREATE_TAG_PENGHZ_SHI = 11,
    CREATE_TAG_PENGHZ_FOU = 12,
};

inline constexpr DWORD CREATE_ROOM_GAMES_SHORT = 9;
inline constexpr DWORD CREATE_ROOM_GAMES_LONG = 18;

class CCreateRoomLayer : public engine::Layer {
public:
    static CCreateRoomLayer* create();

    void showCreateRoomLayer() { setVisible(true); }
    void hideCreateRoomLayer() { setVisible(false); }
    // Shows the options of that kind (316 or 324; any other kind shows neither panel), makes the
    // create button send for it, and shows the dialog.
    void SetVisibleGameID(WORD wKindID);

    // The request the create button would send now for that kind; false for a kind without options.
    bool FillBuildRoom(WORD wKindID, CMD_GP_BuildRoom& request) const;

    engine::Node* getRootNode() const { return m_pRoot; }
    engine::ui::CheckBox* getCheckBox(int nTag) const;

    std::string getDescription() const override { return "CCreateRoomLayer"; }

protected:
    CCreateRoomLayer() = default;
    ~CCreateRoomLayer() override;
    bool init() override;

private:
    void OnCheckBoxToggled(engine::ui::CheckBox* pBox);
    void OnCreateRoom();
    void OnKeyReleased(engine::KeyCode eKeyCode, engine::Event* pEvent);

    engine::Node* m_pRoot = nullptr;
    engine::Node* m_pPanelPaohuzi = nullptr;
    engine::Node* m_pPanelPenghuzi = nullptr;
    engine::ui::Widget* m_pButtonCreate = nullptr;
    engine::EventListenerTouchOneByOne* m_pTouchListener = nullptr;
};
