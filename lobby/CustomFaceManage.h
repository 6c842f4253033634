// CustomFaceManage: the players' face pictures, fetched once from the address each player record
// carries and kept as "ThirdLoginHead/<user id>.jpg" in the writable folder. A cached face is
// announced at once; a missing one is fetched through the download queue and announced when it
// is complete. A failed download announces nothing: the seat keeps its default face.
//
// Announcements: "updata_view" type 24 with the user id (and, for the own face, first
// "update_lobbymission" type 13). A finished download posts only the manager's own notification;
// on the main thread it drops the picture from the engine's texture cache (so a face that was
// shown before and is fetched again is shown anew by whoever loads it after the announcement) and
// then makes the announcements. Worker threads never touch the global user record.
//
// The instance is made (and its observer registered) on the main thread, on first use.
#pragma once

#include <string>

#include "engine/Ref.h"
#include "kernel/KernelTypes.h"
#include "lobby/DownloadManager.h"

// The view announcement of a face ("updata_view", type 24, value: the user id).
inline constexpr const char* CUSTOM_FACE_UPDATA_VIEW = "updata_view";
inline constexpr int CUSTOM_FACE_UPDATA_VIEW_TYPE = 24;
// The manager's own: drop the cached texture of a fetched face (value: the user id).
inline constexpr const char* CUSTOM_FACE_RELOAD = "customface_reload";

class CustomFaceManage : public engine::Ref {
public:
    static constexpr const char* FACE_FOLDER = "ThirdLoginHead/";
    static constexpr std::size_t MIN_ADDRESS_LENGTH = 10;
    static constexpr std::size_t MAX_ADDRESS_BYTES = 256;

    static CustomFaceManage* getInstance();
    // Stops the downloads and drops the instance (tests, exit).
    static void destroyInstance();

    bool isCustomFaceExist(DWORD dwUserID) const;
    // The face folder ("<writable>/ThirdLoginHead/"), created when missing.
    std::string getCustomFacePath() const;
    // The face file of a user: always a plain name of digits inside the face folder.
    std::string getCustomFaceFile(DWORD dwUserID) const;

    // Announces a cached face, or fetches it; false for an address shorter than 10 characters.
    bool loadUserCustomFace(DWORD dwUserID, const TCHAR* pszAddress);
    bool loadUserCustomFace(DWORD dwUserID, const std::string& strAddress);

    CDownloadManager& getDownloadManager() { return *m_pDownloadManager; }

protected:
    ~CustomFaceManage() override;

private:
    CustomFaceManage();
    void downCallBack(const _DownloadInfo& Info);
    void onReload(engine::Ref* pObject);
    static void Announce(DWORD dwUserID);

    std::string m_strFolder;
    std::unique_ptr<CDownloadManager> m_pDownloadManager;
};
