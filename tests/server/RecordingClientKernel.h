// RecordingClientKernel: the client kernel a table test puts under a game engine or view. It keeps
// every record sent through it, counts the ready, close and kill-all calls, and answers the own
// chair it is given and the players the test seats.
#pragma once

#include <vector>

#include "server/ClientKernel.h"
#include "server/ClientUserItem.h"

namespace kerneltest {

struct SentRecord {
    WORD wMain;
    WORD wSub;
    std::vector<BYTE> data;
};

class RecordingClientKernel : public IClientKernel {
public:
    static constexpr WORD kGameMain = 200;  // the main command of the game's own messages

    RecordingClientKernel() = default;
    RecordingClientKernel(const RecordingClientKernel&) = delete;
    RecordingClientKernel& operator=(const RecordingClientKernel&) = delete;
    ~RecordingClientKernel() override {
        for (ClientUserItem* pItem : items)
            delete pItem;
    }

    // A player on a chair, with its id and gender.
    void Seat(WORD wChair, DWORD dwUserID, BYTE cbGender) {
        if (wChair >= items.size()) items.resize(wChair + 1u, nullptr);
        auto* pItem = new ClientUserItem();
        pItem->GetUserInfo()->dwUserID = dwUserID;
        pItem->GetUserInfo()->cbGender = cbGender;
        pItem->GetUserInfo()->wChairID = wChair;
        delete items[wChair];
        items[wChair] = pItem;
    }

    // The game messages (main 200) of one sub-command.
    std::vector<SentRecord> game(WORD wSub) const {
        std::vector<SentRecord> out;
        for (const auto& r : sent) {
            if (r.wMain == kGameMain && r.wSub == wSub) out.push_back(r);
        }
        return out;
    }

    void Release() override {}
    void* QueryInterface(REFGUID, DWORD) override { return nullptr; }
    bool InitClientKernel(IGameServerItem*, IUnknownEx*) override { return true; }
    bool IsServiceStatus() override { return true; }
    BYTE GetGameStatus() override { return 0; }
    void CloseClientKernel(bool) override { ++nClosed; }
    bool IsLookonMode() override { return false; }
    WORD SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) override {
        SentRecord r{wMainCmdID, wSubCmdID, {}};
        if (pData != nullptr)
            r.data.assign(static_cast<const BYTE*>(pData), static_cast<const BYTE*>(pData) + wDataSize);
        sent.push_back(r);
        return 0;
    }
    WORD SendDataStream(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) override {
        return SendData(wMainCmdID, wSubCmdID, pData, wDataSize);
    }
    bool SendUserReady(const void*, WORD) override {
        ++nReady;
        return true;
    }
    WORD GetMeChairID() override { return wMeChair; }
    IClientUserItem* GetMeUserItem() override { return GetTableUserItem(wMeChair); }
    IClientUserItem* GetTableUserItem(WORD wChair) override {
        return wChair < items.size() ? items[wChair] : nullptr;
    }
    bool OnEventTCPSocketRead(WORD, WORD, const void*, WORD) override { return true; }
    void OnGameUserRight(DWORD) override {}
    bool OnGameUserEnter(IClientUserItem*) override { return true; }
    bool OnGameUserScore(IClientUserItem*, const tagMobileUserScore&) override { return true; }
    bool OnGameUserStatus(IClientUserItem*, const tagUserStatus&) override { return true; }
    bool OnConfigServerInfo(const tagUserAttribute&, const tagMBServerAttribute&) override { return true; }
    bool StartFinish() override { return true; }
    bool SetTimer(DWORD, DWORD, DWORD, DWORD) override { return true; }
    bool KillTimer(DWORD) override { return true; }
    bool KillAllTimer() override {
        ++nKillAll;
        return true;
    }
    bool OnEventSocket(WORD, WORD, const void*, WORD) override { return false; }

    WORD wMeChair = 0;
    std::vector<ClientUserItem*> items;  // by chair; empty chairs are null
    std::vector<SentRecord> sent;
    int nReady = 0;
    int nClosed = 0;
    int nKillAll = 0;
};

}  // namespace kerneltest
