// The server store in one SQLite file (or in memory). Every query is a prepared statement with
// bound values, made once per store. Texts are kept as UTF-16 exactly as the wire carries them;
// 8-bit texts (code page 936) as blobs. Changes that read before they write (a new account's ids,
// taking room cards) run in one immediate transaction, so processes sharing the file never see
// each other's half-done work. One connection per store, guarded by its own mutex.
//
// Opening refuses, with a CStoreError that names the file and the reason, a file that is not a
// SQLite database (an empty one too), a database of another program or of a newer schema, and a
// damaged one: the server stops rather than start on an empty store in its place. Only a missing
// file is made, whole, and readable by its owner alone; any number of processes may open the same
// path at the same moment.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "backend/store/ServerStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace backend {

struct tagStoreOptions {
    DWORD dwFirstUserID = 10001;   // the user id of the first account
    DWORD dwFirstGameID = 200001;  // its game id (the number shown to players)
};

class CSqliteStore final : public IServerStore {
public:
    // The file in a server's data folder.
    static constexpr const char* kFileName = "tarnwick.db";
    // What Open takes for a store that lives in memory only.
    static constexpr const char* kInMemory = ":memory:";

    // Opens the database at the path, creating it when missing. Throws CStoreError.
    static std::unique_ptr<CSqliteStore> Open(const std::string& path, tagStoreOptions options = {});
    ~CSqliteStore() override;
    CSqliteStore(const CSqliteStore&) = delete;
    CSqliteStore& operator=(const CSqliteStore&) = delete;

    CreateResult CreateAccount(const tagNewAccount& account, const tagCredential& credential, DWORD dwRoomCards,
                               tagAccountInfo* pCreated) override;
    std::optional<tagAccountInfo> FindAccount(DWORD dwUserID) const override;
    std::optional<tagAccountInfo> FindAccountByName(std::u16string_view accounts) const override;
    std::optional<tagAccountInfo> FindAccountByWeChat(std::u16string_view wechatID) const override;
    std::optional<tagCredential> CredentialOf(DWORD dwUserID) const override;
    bool SetCredential(DWORD dwUserID, const tagCredential& credential) override;
    void UpdateProfile(DWORD dwUserID, std::u16string_view nickName, BYTE cbGender,
                       std::string_view headUrl) override;
    std::size_t AccountCount() const override;

    bool TakeRoomCards(DWORD dwUserID, DWORD dwCount, DWORD* pLeft) override;
    bool AddRoomCards(DWORD dwUserID, DWORD dwCount) override;

    bool AppendRoomHistory(const tagHistoryEntry& entry) override;
    std::vector<tagHistoryEntry> RoomHistoryOfUser(DWORD dwUserID, std::size_t nSkip,
                                                   std::size_t nCount) const override;

    bool PublishGameServer(const tagGameServerSetting& server, std::uint64_t qwNowMs) override;
    void WithdrawGameServer(WORD wServerID) override;
    std::vector<tagGameServerSetting> GameServersUp(std::uint64_t qwNowMs, std::uint64_t qwMaxAgeMs) const override;

    RoomWrite UpdateSharedRooms(const std::function<bool(tagSharedRooms&, tagRoomEffects&)>& fn) override;
    RoomWrite PutRoom(DWORD dwRoomNumber, const std::optional<tagRoomInfo>& row,
                      const tagRoomEffects& effects) override;
    bool SetRoomProgress(DWORD dwRoomNumber, const tagRoomProgress& progress) override;

private:
    class CStatement;
    CSqliteStore(sqlite3* pDatabase, std::string path, tagStoreOptions options);

    static bool MakeFileIfMissing(const std::string& path, std::string& error);
    static bool CreateSchema(sqlite3* db, std::string& error);
    static bool CheckSchema(sqlite3* db, std::string& error);
    static void KeepPrivate(const std::string& path);
    void Prepare();
    std::optional<tagAccountInfo> FindWhere(CStatement& query) const;
    // Inside a transaction: a room's row, a result, and the effects of a room change (false when
    // the payer has not the cards).
    void WriteRoomRow(const tagRoomInfo& room);
    void WriteHistory(const tagHistoryEntry& entry);
    bool ApplyEffects(const tagRoomEffects& effects);
    // Runs fn inside BEGIN IMMEDIATE ... COMMIT; rolls back when fn throws or answers false.
    template <typename Fn>
    bool InTransaction(Fn fn);

    sqlite3* m_pDatabase;
    std::string m_path;
    tagStoreOptions m_options;
    mutable std::mutex m_mutex;
    struct Statements;
    std::unique_ptr<Statements> m_pStatements;
};

}  // namespace backend
