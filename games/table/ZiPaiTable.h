// CZiPaiTable<Game>: the shared table reading one game's records. Both games name their records and
// fields alike (zipai/paohuzi/CMD_PaoHuZ.h, zipai/penghuzi/CMD_PengHuZi.h) though sizes and a few
// fields differ; this layer checks each record's size, copies it out and hands what it says to the
// table's flows (ZiPaiTableView.h), and writes the records the table sends. A game's view derives
// from it with a description of its records:
//   Hand, WeaveItem, Seat                 its own hand, weave and seat record;
//   StatusFree, StatusPlay                the scene records;
//   GameStart, UserTiCard, UserPaoCard, UserWeiCard, UserPengCard, UserChiCard, OperateNotify,
//   OutCardNotify, OutCard, SendCard, DissolveResult, TotalScore, UserChat
//                                         the game messages both tables read alike;
//   OutCardRequest, OperateCard, RoomDissolve   what the table sends;
//   CHAIRS, MAX_COUNT, MAX_WEAVE, WALL_AFTER_DEAL.
// A record only one game has, and the round end, go to the game's onOwnRecord and onGameEnd.
//
// Everything here runs on the main thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "games/table/TableHost.h"
#include "games/table/TableText.h"
#include "games/table/ZiPaiTableView.h"
#include "kernel/LvLog.h"

namespace NS_ZiPaiTable {

// The table's form of a game's seat record.
template <class Seat>
tagTableSeat TableSeatOf(const Seat& seat) {
    constexpr int kNameUnits = sizeof(Seat::szNickName) / sizeof(TCHAR);
    constexpr int kFaceUnits = sizeof(Seat::szFaceUrl) / sizeof(TCHAR);
    tagTableSeat out;
    out.bOccupied = seat.cbOccupied != 0;
    out.strNickName = RecordText(&seat, offsetof(Seat, szNickName), kNameUnits, 96);
    // Three UTF-8 bytes at most per unit.
    out.strFaceUrl = RecordText(&seat, offsetof(Seat, szFaceUrl), kFaceUnits, kFaceUnits * 3);
    if constexpr (requires { seat.cbReady; }) out.cbReady = seat.cbReady;
    out.cbGender = seat.cbGender;
    out.dwUserID = seat.dwUserID;
    out.dwGameID = seat.dwGameID;
    out.dwClientAddr = seat.dwClientAddr;
    return out;
}

template <class Game>
class CZiPaiTable : public CZiPaiTableView {
public:
    using Hand = typename Game::Hand;
    using WeaveItem = typename Game::WeaveItem;

    const Hand& getHand() const { return static_cast<const Hand&>(getHandModel()); }
    WeaveItem getWeave(WORD wChair, int nWeave) const {
        return GameWeaveOf<WeaveItem>(m_Board.Weave(wChair, nWeave));
    }

    bool OnSceneRecord(int nCode, const BYTE* pData, DWORD dwSize) override {
        if ((nCode == GS_FREE || nCode == GS_PLAYING) && closeWithoutOwnChair(nCode, "scene")) return true;
        bool bResult = true;
        if (nCode == GS_FREE) {
            bResult = Decode<typename Game::StatusFree>(pData, dwSize, [this](const auto& status) {
                onFreeScene(RoomOf(status, status.nPlayedCount));
                updateDissolve(status.cbDissolveInProgress, status.cbDissolveState,
                               Int32At(status, offsetof(typename Game::StatusFree, nDissolveSecondsLeft)));
            });
        } else if (nCode == GS_PLAYING) {
            bResult = Decode<typename Game::StatusPlay>(pData, dwSize,
                                                        [this](const auto& status) { onStatusPlay(status); });
        }
        if (!bResult) logIgnored("scene", nCode, dwSize);
        return bResult;
    }

    bool OnGameRecord(int nCode, const BYTE* pData, DWORD dwSize) override {
        if (m_Style.pszRecordLog != nullptr) LvLog(m_Style.pszRecordLog, nCode);
        const bool bShared = nCode >= GAME_START && nCode <= VOICE_DATA;
        if (bShared && nCode != USER_INFO && closeWithoutOwnChair(nCode, "message")) return true;
        const bool bResult =
            bShared ? OnSharedRecord(nCode, pData, dwSize) : onOwnRecord(nCode, pData, dwSize);
        if (!bResult) logIgnored("message", nCode, dwSize);
        return bResult;
    }

protected:
    CZiPaiTable(const tagTableStyle& style, ITableHost* pHost, const char* pszSceneChannel,
                const char* pszGameChannel)
        : CZiPaiTableView(style, pHost, std::make_unique<Hand>(), Game::MAX_WEAVE, pszSceneChannel,
                          pszGameChannel) {}

    // ---- what the game reads itself
    virtual bool onGameEnd(const typename Game::GameEnd& end) = 0;
    // A record only this game has; true for one it does not know.
    virtual bool onOwnRecord(int nCode, const BYTE* pData, DWORD dwSize) {
        (void)nCode, (void)pData, (void)dwSize;
        return true;
    }
    // What the game takes of the playing scene beyond the table.
    virtual void onPlaySceneTaken(const typename Game::StatusPlay& status) { (void)status; }

    // A packed record of exactly its size copied out and handed to fn; false for another size.
    template <class Record, class Fn>
    static bool Decode(const BYTE* pData, DWORD dwSize, Fn fn) {
        if (pData == nullptr || dwSize != sizeof(Record)) return false;
        fn(ReadRecord<Record>(pData));
        return true;
    }
    // A 32-bit field at an odd offset of a packed record.
    template <class Record>
    static std::int32_t Int32At(const Record& record, std::size_t nOffset) {
        std::int32_t nValue;
        std::memcpy(&nValue, reinterpret_cast<const BYTE*>(&record) + nOffset, sizeof(nValue));
        return nValue;
    }

    // ---- what the table sends
    void sendThrow(BYTE cbCard) override {
        typename Game::OutCardRequest out{};
        out.cbCardData = cbCard;
        send(C_OUT_CARD, out);
    }
    void sendOperate(BYTE cbChiKind, BYTE cbBiKind1, BYTE cbBiKind2, BYTE cbOperateCode) override {
        typename Game::OperateCard operate{};
        operate.cbChiKind = cbChiKind;
        operate.cbBiKind1 = cbBiKind1;
        operate.cbBiKind2 = cbBiKind2;
        operate.cbOperateCode = cbOperateCode;
        send(C_OPERATE_CARD, operate);
    }
    void sendDissolve(BYTE cbAction) override {
        typename Game::RoomDissolve dissolve{};
        dissolve.cbAction = cbAction;
        dissolve.wChairID = GetMyChairID();
        send(C_ROOM_DISSOLVE, dissolve);
    }
    template <class Record>
    void send(WORD wSubCmdID, const Record& record) {
        if (host() != nullptr) host()->SendGameData(wSubCmdID, &record, sizeof(record));
    }

private:
    template <class Status>
    static tagRoomState RoomOf(const Status& status, int nPlayedCount) {
        tagRoomState room;
        room.nRoomNumber = status.nRoomNumber;
        room.nRoundCount = status.nRoundCount;
        room.nPlayedCount = nPlayedCount;
        room.nRule = status.nRule;
        room.lBaseScore = status.lBaseScore;
        room.cbRoomOwner = status.cbRoomOwner;
        return room;
    }

    void onStatusPlay(const typename Game::StatusPlay& status) {
        tagPlayScene scene;
        // The hand in play counts as played.
        scene.room = RoomOf(status, status.nPlayedCount + 1);
        scene.wBanker = status.wBankerUser;
        scene.wCurrent = status.wCurrentUser;
        scene.wShowChair = status.wShowCardUser;
        scene.cbShowCard = status.cbShowCard;
        scene.cbLeftCards = status.cbLeftCardCount;
        scene.cbMayOut = status.cbMayOutCard;
        scene.cbUserAction = status.cbUserAction;
        scene.cbResponse = status.cbResponse;
        scene.pCardIndex = status.cbCardIndex;
        for (WORD c = 0; c < Game::CHAIRS; ++c) {
            std::vector<tagTableWeave> weaves;
            for (int k = 0; k < std::min<int>(status.cbWeaveCount[c], Game::MAX_WEAVE); ++k)
                weaves.push_back(TableWeaveOf(status.WeaveItemArray[c][k]));
            scene.weaves.push_back(weaves);
            scene.discards.emplace_back(std::begin(status.cbDiscardCard[c]),
                                        std::end(status.cbDiscardCard[c]));
        }
        onPlayScene(scene);
        onPlaySceneTaken(status);
        updateDissolve(status.cbDissolveInProgress, status.cbDissolveState,
                       Int32At(status, offsetof(typename Game::StatusPlay, nDissolveSecondsLeft)));
    }

    bool OnSharedRecord(int nCode, const BYTE* pData, DWORD dwSize) {
        switch (nCode) {
            case GAME_START:
                return Decode<typename Game::GameStart>(pData, dwSize, [this](const auto& start) {
                    onHandDealt(start.wBankerUser, start.wCurrentUser, start.cbCardData, Game::MAX_COUNT,
                                Game::WALL_AFTER_DEAL);
                });
            case USER_TI_CARD:
                return DecodeWeave<typename Game::UserTiCard>(WEAVE_TI, pData, dwSize);
            case USER_PAO_CARD:
                return DecodeWeave<typename Game::UserPaoCard>(WEAVE_PAO, pData, dwSize);
            case USER_WEI_CARD:
                return DecodeWeave<typename Game::UserWeiCard>(WEAVE_WEI, pData, dwSize);
            case USER_PENG_CARD:
                return DecodeWeave<typename Game::UserPengCard>(WEAVE_PENG, pData, dwSize);
            case USER_CHI_CARD:
                return Decode<typename Game::UserChiCard>(pData, dwSize, [this](const auto& chi) {
                    const int nRows =
                        std::clamp<int>(chi.cbResultCount, 1, static_cast<int>(std::size(chi.cbCardData)));
                    onChiRecord(chi.wActionUser, chi.cbActionCard, chi.cbCardData, nRows);
                });
            case OPERATE_NOTIFY:
                return Decode<typename Game::OperateNotify>(pData, dwSize, [this](const auto& notify) {
                    onOffer(notify.cbActionCard, notify.cbOperateCode);
                });
            case OUT_CARD_NOTIFY:
                return Decode<typename Game::OutCardNotify>(pData, dwSize, [this](const auto& notify) {
                    if (notify.wCurrentUser >= Game::CHAIRS) return;
                    onThrowNotify(notify.wCurrentUser, notify.bOutCard != 0);
                    // No throw for the own chair: the server waits for the own continue.
                    if (notify.bOutCard == 0 && notify.wCurrentUser == GetMyChairID() && host() != nullptr)
                        host()->SendGameData(C_CONTINUE_CARD, nullptr, 0);
                });
            case OUT_CARD:
                return Decode<typename Game::OutCard>(pData, dwSize, [this](const auto& out) {
                    onCardThrown(out.wOutCardUser, out.cbOutCardData);
                });
            case SEND_CARD:
                return Decode<typename Game::SendCard>(pData, dwSize, [this](const auto& sent) {
                    onCardTurnedUp(sent.wAttachUser, sent.cbCardData, sent.cbShowCard != 0);
                });
            case GAME_END:
                return Decode<typename Game::GameEnd>(pData, dwSize,
                                                      [this](const auto& end) { onGameEnd(end); });
            case DISSOLVE_RESULT:
                return Decode<typename Game::DissolveResult>(pData, dwSize, [this](const auto& result) {
                    onDissolveRecord(result.cbDissolved, result.cbInProgress, result.cbState,
                                     Int32At(result, offsetof(typename Game::DissolveResult, nSecondsLeft)));
                });
            case TOTAL_SCORE:
                return Decode<typename Game::TotalScore>(pData, dwSize, [this](const auto& total) {
                    using Total = typename Game::TotalScore;
                    tagTableTotals totals;
                    totals.nChairs = Game::CHAIRS;
                    std::memcpy(totals.lTotalScore,
                                reinterpret_cast<const BYTE*>(&total) + offsetof(Total, lTotalScore),
                                4 * Game::CHAIRS);
                    std::memcpy(totals.nHuCount,
                                reinterpret_cast<const BYTE*>(&total) + offsetof(Total, nHuCount),
                                4 * Game::CHAIRS);
                    std::memcpy(totals.nDianPaoCount,
                                reinterpret_cast<const BYTE*>(&total) + offsetof(Total, nDianPaoCount),
                                4 * Game::CHAIRS);
                    std::memcpy(totals.cbBankerCount, total.cbBankerCount, Game::CHAIRS);
                    onTotalScore(totals);
                });
            case USER_CHAT:
                return Decode<typename Game::UserChat>(
                    pData, dwSize, [&](const auto& chat) { onChatRecord(pData, dwSize, chat.wChairID); });
            case USER_INFO:
                return DecodeSeats(pData, dwSize);
            case VOICE_DATA:
                return onVoiceRecord(pData, dwSize);
            default:
                return onOwnRecord(nCode, pData, dwSize);
        }
    }

    template <class Record>
    bool DecodeWeave(BYTE cbKind, const BYTE* pData, DWORD dwSize) {
        return Decode<Record>(pData, dwSize, [this, cbKind](const Record& weave) {
            // A peng names where its card came from where the game's record carries it.
            bool bFromTable = true;
            if constexpr (requires { weave.wSource; }) bFromTable = weave.wSource == INVALID_CHAIR;
            onWeaveRecord(cbKind, weave.wActionUser, weave.cbActionCard, bFromTable);
        });
    }

    bool DecodeSeats(const BYTE* pData, DWORD dwSize) {
        using Seat = typename Game::Seat;
        if (pData == nullptr || dwSize == 0 || dwSize % sizeof(Seat) != 0 ||
            dwSize / sizeof(Seat) > Game::CHAIRS)
            return false;
        std::vector<tagTableSeat> seats;
        for (DWORD i = 0; i < dwSize / sizeof(Seat); ++i)
            seats.push_back(TableSeatOf(ReadRecord<Seat>(pData + i * sizeof(Seat))));
        onSeatsRecord(seats);
        closeWithoutOwnChair(USER_INFO, "message");
        return true;
    }
};

}  // namespace NS_ZiPaiTable
