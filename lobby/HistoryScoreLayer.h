// CHistoryScoreLayer: the history scores panel (layout "HistoryScore/historyScoreLayer.csb"). It
// lists the player's finished rooms as the plaza store holds them after a record query: per room
// its rank in the list, room number, time and the players' names and scores. "ListView_1" is the
// list (its first item the row template); "updikuang" holds the close button "Button_ck".
//
// Where the log-on server offers replays, each row has a replay button that asks for the room's
// hands and lists them (a button each, opening that hand's replay), and the panel has a field for a
// share code. Refilled on every show and whenever the host says the records have arrived. Main
// thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/Scene.h"
#include "plaza/GameTaskInfo.h"

struct tagReplayRoomHands;

namespace engine::ui {
class ListView;
class Widget;
}  // namespace engine::ui

inline constexpr const char* HISTORY_SCORE_LAYER_FILE = "HistoryScore/historyScoreLayer.csb";

class CHistoryScoreLayer : public engine::Layer {
public:
    static constexpr int PLAYERS = 4;
    static constexpr int NAME_BYTES = 256;

    static CHistoryScoreLayer* create();

    // Refills the list from the plaza store, then shows the panel.
    void showHistoryScoreLayer();
    void hideHistoryScoreLayer() { setVisible(false); }
    // Rebuilds the rows from the plaza store's records.
    void updateScoreInfo();
    // Rebuilds the rows from these records (the store's copy, or a test's).
    void updateScoreInfo(const std::vector<tagRoomTotalRecord>& Records);

    // Whether the rows and the panel show the replay buttons and the code field.
    void setReplaysOffered(bool bOffered);
    bool areReplaysOffered() const { return m_bReplays; }
    // The hands of a room, a button each (a press asks for that hand's replay).
    void showHands(const tagReplayRoomHands& hands);
    void hideHands();

    engine::ui::ListView* getListView() const { return m_pList; }
    std::string getDescription() const override { return "CHistoryScoreLayer"; }

protected:
    CHistoryScoreLayer() = default;
    ~CHistoryScoreLayer() override;
    bool init() override;

private:
    void FillRow(engine::ui::Widget* pRow, int nRank, const tagRoomTotalRecord& Record);
    void onCodeEntered();

    engine::Node* m_pRoot = nullptr;
    engine::ui::ListView* m_pList = nullptr;
    engine::ui::Widget* m_pModel = nullptr;  // the row template, retained
    bool m_bReplays = false;
};
