// The one logic of the server store over a SQL database (sql::IDatabase): the schema and its
// upgrades, every query and every transaction of IServerStore, the same for SQLite and for
// PostgreSQL. A database of either kind gives it sessions; what differs between the two (a
// statement's text where their SQL differs, row locks, how ids are drawn) is a column of the
// statement table in SqlStore.cpp. Further tables and calls go there, once, for both.
//
// Texts are kept as FitUnits bounds them, so that both databases keep exactly what they are given.
// A change that reads before it writes (a new account's ids, taking room cards, a room) runs in
// one transaction that no other process interleaves with.
#pragma once

#include <memory>

#include "backend/store/ServerStore.h"
#include "backend/store/SqlDatabase.h"

namespace backend {

struct tagStoreOptions {
    DWORD dwFirstUserID = 10001;   // the user id of the first account
    DWORD dwFirstGameID = 200001;  // its game id (the number shown to players)
};

class CSqlStore final : public IServerStore {
public:
    // The schema every database of a store is opened with.
    static sql::tagSchema Schema(sql::Dialect dialect);

    CSqlStore(std::unique_ptr<sql::IDatabase> database, tagStoreOptions options);
    ~CSqlStore() override;
    CSqlStore(const CSqlStore&) = delete;
    CSqlStore& operator=(const CSqlStore&) = delete;

    CreateResult CreateAccount(const tagNewAccount& account, const tagCredential& credential, DWORD dwRoomCards,
                               tagAccountInfo* pCreated) override;
    std::optional<tagAccountInfo> FindAccount(DWORD dwUserID) const override;
    std::optional<tagAccountInfo> FindAccountByName(std::u16string_view accounts) const override;
    std::optional<tagAccountInfo> FindAccountByWeChat(std::u16string_view wechatID) const override;
    std::optional<tagAccountInfo> FindAccountByGameID(DWORD dwGameID) const override;
    std::optional<tagCredential> CredentialOf(DWORD dwUserID) const override;
    bool SetCredential(DWORD dwUserID, const tagCredential& credential) override;
    void UpdateProfile(DWORD dwUserID, std::u16string_view nickName, BYTE cbGender,
                       std::string_view headUrl) override;
    std::size_t AccountCount() const override;

    bool TakeRoomCards(DWORD dwUserID, DWORD dwCount, DWORD* pLeft) override;
    bool AddRoomCards(DWORD dwUserID, DWORD dwCount) override;

    bool ChangeAccount(DWORD dwUserID, const std::function<bool(IAccountChange&)>& fn) override;
    std::vector<tagAuditEntry> AuditTrail(DWORD dwUserID, DWORD dwRoomNumber, std::size_t nCount) const override;
    std::vector<tagAuditEntry> AuditSince(std::uint64_t qwAfterID, std::size_t nCount) const override;
    void NoteAuditRead(std::u16string_view reader, std::uint64_t qwAuditID, std::uint64_t qwNowMs) override;
    std::vector<tagAuditReader> AuditReaders() const override;

    bool AppendRoomHistory(const tagHistoryEntry& entry) override;
    std::vector<tagHistoryEntry> RoomHistoryOfUser(DWORD dwUserID, std::size_t nSkip,
                                                   std::size_t nCount) const override;

    bool PublishGameServer(const tagGameServerSetting& server, std::uint64_t qwNowMs) override;
    void WithdrawGameServer(WORD wServerID) override;
    std::vector<tagGameServerSetting> GameServersUp(std::uint64_t qwNowMs, std::uint64_t qwMaxAgeMs) const override;

    std::optional<tagRoomInfo> FindRoom(DWORD dwRoomNumber) const override;
    std::optional<tagRoomInfo> FindRoomOfPlayer(DWORD dwUserID) const override;
    std::vector<tagRoomInfo> LiveRooms(std::optional<WORD> wServerID) const override;
    std::map<WORD, std::size_t> LiveRoomCounts() const override;
    void ReportOnline(WORD wServerID, DWORD dwPlayers) override;
    DWORD OnlineOf(WORD wServerID) const override;
    RoomWrite ChangeRooms(const std::function<bool(IRoomChange&)>& fn) override;
    RoomWrite PutRoom(DWORD dwRoomNumber, const std::optional<tagRoomInfo>& row,
                      const tagRoomEffects& effects) override;
    bool SetRoomProgress(DWORD dwRoomNumber, const tagRoomProgress& progress) override;
    bool SetRoomMembers(DWORD dwRoomNumber, const std::vector<DWORD>& members) override;

    void Export(IRecordSink& sink) const override;
    void Import(const std::function<void(IRecordSink&)>& fill) override;

private:
    class CRoomChange;
    class CAccountChange;
    class CImportSink;

    sql::IDatabase::CLease Lease() const { return m_pDatabase->Lease(); }

    std::unique_ptr<sql::IDatabase> m_pDatabase;
    tagStoreOptions m_options;
};

}  // namespace backend
