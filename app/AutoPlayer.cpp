#include "app/AutoPlayer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/ClientDriver.h"
#include "app/PaoHuZiTablePlayer.h"
#include "app/PengHuZiTablePlayer.h"
#include "app/ScreenQuery.h"
#include "engine/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/testing/Harness.h"
#include "engine/text/Label.h"
#include "engine/ui/Widgets.h"
#include "lobby/GameRoom.h"
#include "lobby/LobbyScene.h"
#include "lobby/PopupLayer.h"
#include "plaza/GameListData.h"

namespace {

using screenquery::FindOnScreen;
using screenquery::FindShown;

// Frames after a press in the lobby or at log-on before the next one.
constexpr int PRESS_FRAMES = 10;
// Frames and real time between two presses of the WeChat button or the final panel's leave
// button (the first one may still be on its way).
constexpr int RETRY_FRAMES = 80;
constexpr double RETRY_SECONDS = 1.0;
// The lobby checks by itself whether the player still sits in a room: it is given this long.
constexpr double LOBBY_ROOM_CHECK_SECONDS = 1.0;
// How often the room check is asked again while waiting for a room to come back.
constexpr double ROOM_CHECK_EVERY_SECONDS = 3.0;
// A step of the lobby's dialogs, or the table after create or join, not reached in this long is
// started over.
constexpr double LOBBY_STEP_SECONDS = 20.0;

// One line of the run's account, flushed at once so that whoever reads the output sees it now.
void Line(const std::string& strText) {
    std::printf("autoplay: %s\n", strText.c_str());
    std::fflush(stdout);
}

bool StartsWith(const std::string& strText, const char* pszPrefix) {
    return strText.rfind(pszPrefix, 0) == 0;
}

void Tap(engine::Node* pNode) {
    if (pNode != nullptr) engine::testing::tap(pNode);
}

}  // namespace

CAutoPlayer::CAutoPlayer(tagAutoplaySettings settings) : m_Settings(std::move(settings)) {
    m_Kinds = m_Settings.Kinds;
    if (m_Settings.dwJoinRoom != 0) {
        m_Kinds = {0};
        m_LobbyWay = LobbyWay::Join;
    }
    m_Start = m_PhaseSince = m_LastRoomCheck = std::chrono::steady_clock::now();
}

CAutoPlayer::~CAutoPlayer() = default;

void CAutoPlayer::PrintLogonServer(const std::string& strHostPort) {
    Line("logon server " + strHostPort);
}

void CAutoPlayer::Attach() {
    m_Start = m_PhaseSince = std::chrono::steady_clock::now();
    engine::Director::getInstance()->getScheduler()->scheduleUpdate([this](float) { OnFrame(); }, this, 0,
                                                                    false);
}

double CAutoPlayer::Elapsed(std::chrono::steady_clock::time_point since) const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string CAutoPlayer::KindName(WORD wKindID) {
    return wKindID == KIND_PAOHUZI    ? "PaoHuZi"
           : wKindID == KIND_PENGHUZI ? "PengHuZi"
                                      : "kind " + std::to_string(wKindID);
}

void CAutoPlayer::OnFrame() {
    if (m_bFinished) return;
    m_Screen.Frame();
    if (m_nCooldown > 0) --m_nCooldown;
    if (Elapsed(m_Start) > m_Settings.dTimeoutSeconds) {
        char szWhy[512];
        std::snprintf(szWhy, sizeof(szWhy), "not done within %.0f s (rooms left: %zu; screen: %s%s%s)",
                      m_Settings.dTimeoutSeconds, m_Kinds.size(),
                      m_Screen.Screen().empty() ? "changing" : m_Screen.Screen().c_str(),
                      m_strMessage.empty() ? "" : "; last message: ", m_strMessage.c_str());
        Finish(EXIT_NOT_PLAYED, szWhy);
        return;
    }
    // The lobby's room check can bring the player back to a table from the lobby at any time.
    if (m_Phase != Phase::Table && m_Phase != Phase::Leaving &&
        (CPaoHuZiTablePlayer::TableView() != nullptr || CPengHuZiTablePlayer::TableView() != nullptr)) {
        ArriveAtTable();
        return;
    }
    switch (m_Phase) {
        case Phase::LogOn:
            StepLogOn();
            break;
        case Phase::Lobby:
            StepLobby();
            break;
        case Phase::WaitTable:
            StepWaitTable();
            break;
        case Phase::Table:
            StepTable();
            break;
        case Phase::Leaving:
            StepLeaving();
            break;
        case Phase::Done:
            break;
    }
}

bool CAutoPlayer::DismissMessage() {
    PopupLayer* pPopup = PopupLayer::popLayer;
    if (pPopup == nullptr) return false;
    if (engine::Label* pText = pPopup->getLabelContentText()) m_strMessage = pText->getString();
    engine::Node* pButtons = pPopup->getMenuButton();
    // The first button added (the confirming one) sits on the right.
    if (m_nCooldown == 0 && pButtons != nullptr && !pButtons->getChildren().empty()) {
        Tap(pButtons->getChildren().front());
        m_nCooldown = PRESS_FRAMES;
    }
    return true;
}

void CAutoPlayer::StepLogOn() {
    if (StartsWith(m_Screen.Screen(), "lobby")) {
        EnterLobby();
        return;
    }
    if (!StartsWith(m_Screen.Screen(), "logon") || !m_Screen.IsSettled()) return;
    if (DismissMessage() || m_nCooldown > 0 || Elapsed(m_LastRetry) < RETRY_SECONDS) return;
    Tap(FindOnScreen("Button_wechat"));
    m_nCooldown = RETRY_FRAMES;
    m_LastRetry = std::chrono::steady_clock::now();
}

void CAutoPlayer::EnterLobby() {
    m_Phase = Phase::Lobby;
    m_nLobbyStep = 0;
    m_PhaseSince = std::chrono::steady_clock::now();
    m_pTable.reset();
}

void CAutoPlayer::StepLobby() {
    if (StartsWith(m_Screen.Screen(), "logon")) {
        m_Phase = Phase::LogOn;
        return;
    }
    if (!StartsWith(m_Screen.Screen(), "lobby") || !m_Screen.IsSettled()) return;
    if (DismissMessage()) return;
    if (Elapsed(m_PhaseSince) < LOBBY_ROOM_CHECK_SECONDS || m_nCooldown > 0) return;
    if (m_Kinds.empty()) {
        Finish(0, {});
        return;
    }
    // A dialog step that does not come (a press lost on a screen still changing) starts over.
    if (m_nLobbyStep > 0 && Elapsed(m_PhaseSince) > LOBBY_STEP_SECONDS) {
        if (m_Screen.Screen() != "lobby") engine::testing::sendBackKey();
        EnterLobby();
        return;
    }
    switch (m_LobbyWay) {
        case LobbyWay::Create:
            StepCreate();
            break;
        case LobbyWay::Join:
            StepJoin();
            break;
        case LobbyWay::RoomCheck:
            if (Elapsed(m_LastRoomCheck) >= ROOM_CHECK_EVERY_SECONDS) {
                m_LastRoomCheck = std::chrono::steady_clock::now();
                if (LobbyScene* pLobby = LobbyScene::m_pLobbyScene.load()) pLobby->CheckMyRoom();
            }
            break;
    }
}

bool CAutoPlayer::PressGameButton(WORD wKind) {
    // The game's button works once the game list names a server of the kind.
    if (m_Screen.Screen() != "lobby" || GameListData::m_pGameListData == nullptr ||
        GameListData::m_pGameListData->GetKindServerCount(wKind) <= 0)
        return false;
    engine::Node* pButton = FindOnScreen(wKind == KIND_PAOHUZI ? "Button_Game_1" : "Button_Game_2");
    Tap(pButton);
    return pButton != nullptr;
}

void CAutoPlayer::StepCreate() {
    const WORD wKind = m_Kinds.front() != 0 ? m_Kinds.front() : KIND_PAOHUZI;
    const bool bPaoHuZi = wKind == KIND_PAOHUZI;
    bool bPressed = false;
    switch (m_nLobbyStep) {
        case 0:
            bPressed = PressGameButton(wKind);
            break;
        case 1: {
            engine::Node* pCreate = FindOnScreen("Button_create");
            Tap(pCreate);
            bPressed = pCreate != nullptr;
            break;
        }
        case 2: {
            if (m_Screen.Screen() != "lobby-create") return;
            engine::Node* pPanel = FindOnScreen(bPaoHuZi ? "Panel_Paohuzi" : "Panel_Penghuzi");
            auto* pNine = dynamic_cast<engine::ui::CheckBox*>(FindShown("CheckBoxPick9", pPanel));
            if (pNine == nullptr) return;
            if (!pNine->isSelected()) Tap(pNine);
            bPressed = true;
            break;
        }
        default: {
            engine::Node* pOpen = m_Screen.Screen() == "lobby-create" ? FindOnScreen("ButtonCreateRoom") : nullptr;
            if (pOpen == nullptr) return;
            Tap(pOpen);
            m_strHow = "created";
            m_Phase = Phase::WaitTable;
            m_PhaseSince = std::chrono::steady_clock::now();
            return;
        }
    }
    if (!bPressed) return;
    ++m_nLobbyStep;
    m_nCooldown = PRESS_FRAMES;
}

void CAutoPlayer::StepJoin() {
    // The join button shows once a game is chosen; the room number decides which game it is.
    const WORD wKind = m_Settings.Kinds.size() == 1 ? m_Settings.Kinds.front() : KIND_PAOHUZI;
    bool bPressed = false;
    if (m_nLobbyStep == 0) {
        bPressed = PressGameButton(wKind);
    } else if (m_nLobbyStep == 1) {
        engine::Node* pJoin = m_Screen.Screen() == "lobby" ? FindOnScreen("Button_join") : nullptr;
        Tap(pJoin);
        bPressed = pJoin != nullptr;
    } else {
        if (m_Screen.Screen() != "lobby-join") return;
        char szDigits[8];
        std::snprintf(szDigits, sizeof(szDigits), "%06u", static_cast<unsigned>(m_Settings.dwJoinRoom));
        engine::Node* pKey = screenquery::JoinKeypadKey(szDigits[m_nLobbyStep - 2] - '0');
        if (pKey == nullptr) return;
        Tap(pKey);
        if (m_nLobbyStep == 7) {
            m_strHow = "joined";
            m_Phase = Phase::WaitTable;
            m_PhaseSince = std::chrono::steady_clock::now();
            return;
        }
        bPressed = true;
    }
    if (!bPressed) return;
    ++m_nLobbyStep;
    m_nCooldown = PRESS_FRAMES;
}

void CAutoPlayer::StepWaitTable() {
    if (StartsWith(m_Screen.Screen(), "logon")) {
        m_Phase = Phase::LogOn;
        return;
    }
    if (!m_Screen.IsSettled()) return;
    // Refused (no such room, no room cards, ...): the message is kept, and the lobby tries again.
    if (StartsWith(m_Screen.Screen(), "lobby") && DismissMessage()) {
        EnterLobby();
        return;
    }
    if (Elapsed(m_PhaseSince) > LOBBY_STEP_SECONDS) {
        if (m_Screen.Screen() != "lobby") engine::testing::sendBackKey();
        EnterLobby();
    }
}

void CAutoPlayer::ArriveAtTable() {
    std::unique_ptr<CTablePlayer> pTable;
    if (CPaoHuZiTablePlayer::TableView() != nullptr) {
        auto pPaoHuZi = std::make_unique<CPaoHuZiTablePlayer>();
        pPaoHuZi->SetLevel(m_Settings.level);
        pTable = std::move(pPaoHuZi);
    } else {
        auto pPengHuZi = std::make_unique<CPengHuZiTablePlayer>();
        pPengHuZi->SetLevel(m_Settings.level);
        pTable = std::move(pPengHuZi);
    }
    // The table is up once it shows its room number.
    const std::string strRoom = pTable->GetRoomNumberText();
    // The layout's placeholder is all zeros.
    if (strRoom.find_first_not_of('0') == std::string::npos) return;
    const std::string strHow = m_Phase == Phase::WaitTable ? m_strHow : "resumed";
    m_pTable = std::move(pTable);
    m_Phase = Phase::Table;
    m_PhaseSince = std::chrono::steady_clock::now();
    tagRoomPlayed room;
    room.wKindID = m_pTable->GetKindID();
    room.strRoom = strRoom;
    m_Rooms.push_back(room);
    Line("room " + strRoom + " kind " + std::to_string(room.wKindID) + " " + strHow);
}

void CAutoPlayer::StepTable() {
    tagRoomPlayed& room = m_Rooms.back();
    if (m_pTable->View() == nullptr) {
        // The table closed: back at the lobby (or the log-on screen) without a final settlement.
        if ((StartsWith(m_Screen.Screen(), "lobby") || StartsWith(m_Screen.Screen(), "logon")) && m_Screen.IsSettled())
            OnRoomLost();
        return;
    }
    switch (m_pTable->Step()) {
        case TableMoment::Deal:
            Line("room " + room.strRoom + " hand " + HandCounterText() + " dealt");
            TakeScreenshot("deal");
            break;
        case TableMoment::Offer:
            Line("room " + room.strRoom + " hand " + HandCounterText() + " offer: " + m_pTable->OfferedOperations());
            TakeScreenshot("offer");
            break;
        case TableMoment::RoundEnd: {
            const tagRoundEndShown& end = m_pTable->GetRoundEnd();
            ++room.nHandsEnded;
            if (end.strWinner.empty())
                ++room.nDraws;
            else
                ++room.Wins[end.strWinner];
            Line("room " + room.strRoom + " hand " + std::to_string(end.nHand) + "/" +
                 std::to_string(end.nHands) +
                 " ended: " + (end.strWinner.empty() ? std::string("draw") : end.strWinner + " won"));
            TakeScreenshot("round-end");
            break;
        }
        case TableMoment::Final: {
            room.bFinal = true;
            room.Final = m_pTable->GetFinal();
            std::string strLine = "final room " + room.strRoom + " kind " + std::to_string(room.wKindID) +
                                  " hands " + std::to_string(room.Final.nHands) + " scores";
            for (const tagSeatScore& seat : room.Final.Seats)
                strLine += " " + seat.strNickName + "=" + SignedScore(seat.nScore);
            Line(strLine);
            TakeScreenshot("final");
            m_Phase = Phase::Leaving;
            m_nCooldown = 0;
            m_LastRetry = {};
            break;
        }
        case TableMoment::None:
            break;
    }
}

void CAutoPlayer::OnRoomLost() {
    tagRoomPlayed& room = m_Rooms.back();
    m_strMessage.clear();
    DismissMessage();
    room.strLost = m_strMessage.empty() ? "the table closed before the final settlement" : m_strMessage;
    Line("room " + room.strRoom + " lost: " + room.strLost);
    // A room of our own making is replaced by a new one; one we joined or wait in may come back.
    m_LobbyWay =
        (m_Settings.dwJoinRoom != 0 || m_Settings.bCreateOnly) ? LobbyWay::RoomCheck : LobbyWay::Create;
    m_LastRoomCheck = std::chrono::steady_clock::now();
    if (StartsWith(m_Screen.Screen(), "logon")) {
        m_pTable.reset();
        m_Phase = Phase::LogOn;
        return;
    }
    EnterLobby();
}

void CAutoPlayer::StepLeaving() {
    if (m_pTable->View() == nullptr) {
        if (StartsWith(m_Screen.Screen(), "lobby") || StartsWith(m_Screen.Screen(), "logon")) NextRoom();
        return;
    }
    if (m_nCooldown > 0 || Elapsed(m_LastRetry) < RETRY_SECONDS) return;
    if (m_pTable->LeaveAfterFinal()) {
        m_nCooldown = RETRY_FRAMES;
        m_LastRetry = std::chrono::steady_clock::now();
    }
}

void CAutoPlayer::NextRoom() {
    const WORD wPlayed = m_Rooms.back().wKindID;
    auto it =
        std::find_if(m_Kinds.begin(), m_Kinds.end(), [wPlayed](WORD w) { return w == wPlayed || w == 0; });
    if (it != m_Kinds.end()) m_Kinds.erase(it);
    m_pTable.reset();
    if (m_Kinds.empty()) {
        Finish(0, {});
        return;
    }
    m_LobbyWay = m_Settings.dwJoinRoom != 0 ? LobbyWay::Join : LobbyWay::Create;
    if (StartsWith(m_Screen.Screen(), "logon")) {
        m_Phase = Phase::LogOn;
        return;
    }
    EnterLobby();
}

std::string CAutoPlayer::HandCounterText() const {
    int nHand = 0, nHands = 0;
    m_pTable->GetHandCounter(nHand, nHands);
    return std::to_string(nHand) + "/" + std::to_string(nHands);
}

void CAutoPlayer::TakeScreenshot(const char* pszMoment) {
    if (m_Settings.strScreenshotDir.empty() || m_pTable == nullptr) return;
    std::error_code ec;
    std::filesystem::create_directories(m_Settings.strScreenshotDir, ec);
    int nHand = 0, nHands = 0;
    m_pTable->GetHandCounter(nHand, nHands);
    char szFile[96];
    std::snprintf(szFile, sizeof(szFile), "%04d-%u-hand%d-%s.png", m_nShots + 1,
                  static_cast<unsigned>(m_pTable->GetKindID()), nHand, pszMoment);
    const std::string strPath = (std::filesystem::path(m_Settings.strScreenshotDir) / szFile).string();
    if (!engine::Director::getInstance()->captureScreen(strPath).empty()) ++m_nShots;
}

void CAutoPlayer::Finish(int nExitCode, const std::string& strWhy) {
    if (m_bFinished) return;
    m_bFinished = true;
    m_Phase = Phase::Done;
    m_nExitCode = nExitCode;
    if (!strWhy.empty()) std::fprintf(stderr, "tarnwick: autoplay: %s\n", strWhy.c_str());
    engine::Director::getInstance()->end();
}

std::string CAutoPlayer::Summary() const {
    std::string strText = "Tarnwick autoplay\n";
    if (m_Rooms.empty()) strText += "no room was played\n";
    for (const tagRoomPlayed& room : m_Rooms) {
        strText += KindName(room.wKindID) + " room " + room.strRoom + ": ";
        const int nHands = room.bFinal ? room.Final.nHands : room.nHandsEnded;
        strText += std::to_string(nHands) + (nHands == 1 ? " hand played" : " hands played");
        std::vector<std::pair<std::string, int>> wins(room.Wins.begin(), room.Wins.end());
        std::stable_sort(wins.begin(), wins.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        strText += "; wins: ";
        for (std::size_t i = 0; i < wins.size(); ++i)
            strText += (i > 0 ? ", " : "") + wins[i].first + " " + std::to_string(wins[i].second);
        if (wins.empty()) strText += "none";
        strText += ", draws " + std::to_string(room.nDraws) + "\n";
        if (room.bFinal) {
            strText += "  final scores: ";
            for (std::size_t i = 0; i < room.Final.Seats.size(); ++i)
                strText += (i > 0 ? ", " : "") + room.Final.Seats[i].strNickName + " " +
                           SignedScore(room.Final.Seats[i].nScore);
            strText += "\n";
        } else if (!room.strLost.empty()) {
            strText += "  lost: " + room.strLost + "\n";
        } else {
            strText += "  not finished\n";
        }
    }
    if (!m_Settings.strScreenshotDir.empty()) strText += "screenshots: " + m_Settings.strScreenshotDir + "\n";
    return strText;
}
