// CChatLayer: the quick-chat panel of a game table and the bubbles of what the table says. The
// panel offers twelve phrases (texts "Voice<n>_<line>" of the language table) and eighteen faces,
// sends the choice to the game server as the 10-byte quick-chat record (game sub-command 5), and
// PlayChat shows a relayed choice in a bubble at the sender's seat for 4 s, speaking a phrase in the
// sender's gender voice. Layout "Common/Chat/ChatLayer.csb": "PanelMain" > "ImageMain" >
// "ListViewVoice", "ScrollViewFace" (face buttons tagged 1..18), "ButtonFace", "ButtonVoice"; and
// "Panel_1", the rest of the screen, which closes the panel.
//
// The panel knows its table only through IChatTable, which the table implements: who the own player
// is, the road a choice takes to the server, who says a phrase and the table's language texts.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Scene.h"
#include "engine/base/Types.h"
#include "kernel/KernelTypes.h"

namespace engine::ui {
class Widget;
}

#pragma pack(push, 1)
struct tagQuickChat {
    WORD wChairID;  // the sender; 0xFFFF without a client kernel
    WORD wKind;     // CHAT_KIND_FACE or CHAT_KIND_PHRASE
    WORD wZero;
    std::int32_t nIndex;  // face 1..18, or the phrase's number 1..12
};
#pragma pack(pop)
static_assert(sizeof(tagQuickChat) == 10);

// What the chat panel asks of its table. The table owns the panel and outlives it.
class IChatTable {
public:
    virtual ~IChatTable() = default;
    // The own chair as the room's players know it (the client kernel's); 0xFFFF without them.
    virtual WORD GetChatChair() = 0;
    // Sends a choice to the game server as a game message.
    virtual void SendChat(WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
    // The gender byte of the player on a chair; false when nobody sits there.
    virtual bool GetChatterGender(WORD wChairID, BYTE& cbGender) = 0;
    // A language text of the table ("Voice<n>_<line>" for the phrases).
    virtual std::string GetChatText(const std::string& strKey) = 0;
};

class CChatLayer : public engine::Layer {
public:
    static constexpr const char* LAYOUT_FILE = "Common/Chat/ChatLayer.csb";
    static constexpr const char* TAB_KEY = "emLayerType";  // 1 phrases, 0 faces
    static constexpr const char* BUBBLE_PICTURE = "pop.png";
    static constexpr WORD CHAT_KIND_FACE = 0;
    static constexpr WORD CHAT_KIND_PHRASE = 1;
    static constexpr int PHRASE_COUNT = 12;
    static constexpr int FACE_COUNT = 18;
    static constexpr int VIEW_Z_ORDER = 100;
    static constexpr int CHAT_NODE_Z_ORDER = 101;
    static constexpr float BUBBLE_SECONDS = 4.0f;
    static constexpr float BUBBLE_OFFSET = 150.0f;
    static constexpr WORD SUB_CHAT = 5;

    // Null when the layout cannot be loaded. The table sends the choices and knows the players.
    static CChatLayer* create(IChatTable* pTable);

    // Shows the stored tab and the panel.
    void updateChatLayer();
    // Shows a relayed choice at a seat; false for a record of the wrong size.
    bool PlayChat(const void* pData, DWORD dwSize, engine::Node* pRoot, const engine::Vec2& seatPos,
                  int nViewPos);

    // A phrase's text: its lines joined with line breaks ("" outside 1..12).
    std::string PhraseText(int nPhrase) const;
    // A phrase's voice for a gender (1 the man's, anything else the woman's).
    static std::string PhraseVoice(int nPhrase, BYTE cbGender);
    static std::string FacePicture(int nFace);

    WORD getSubCommand() const { return m_wSubCmd; }
    std::string getDescription() const override { return "CChatLayer"; }

protected:
    explicit CChatLayer(IChatTable* pTable) : m_pTable(pTable) {}
    bool init() override;

private:
    void sendChoice(WORD wKind, int nIndex);
    void showTab(int nTab);

    IChatTable* m_pTable;
    WORD m_wSubCmd = 0;
    engine::ui::Widget* m_pListVoice = nullptr;
    engine::ui::Widget* m_pScrollFace = nullptr;
    engine::ui::Widget* m_pButtonFace = nullptr;
    engine::ui::Widget* m_pButtonVoice = nullptr;
};
