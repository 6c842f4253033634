// The face picture cache over the download queue.
#include "lobby/CustomFaceManage.h"

#include "engine/renderer/Texture.h"
#include "engine/services/FileUtils.h"
#include "kernel/LvLog.h"
#include "kernel/TextConvert.h"
#include "notify/UINotificationBuffer.h"
#include "notify/UINotificationCenter.h"
#include "plaza/GlobalUserInfo.h"

namespace {

CustomFaceManage* g_pCustomFaceManage = nullptr;  // main thread

void Post(const char* pszName, int nType, DWORD dwUserID) {
    CUINotificationCenter::getInstance()->postNotification(pszName, CUINotificationBuffer::create(nType, dwUserID));
}

}  // namespace

CustomFaceManage* CustomFaceManage::getInstance() {
    if (g_pCustomFaceManage == nullptr) g_pCustomFaceManage = new CustomFaceManage();
    return g_pCustomFaceManage;
}

void CustomFaceManage::destroyInstance() {
    if (g_pCustomFaceManage == nullptr) return;
    CustomFaceManage* pInstance = g_pCustomFaceManage;
    g_pCustomFaceManage = nullptr;
    pInstance->m_pDownloadManager.reset();  // stops the downloads before the callbacks' target goes
    CUINotificationCenter::getInstance()->removeAllObservers(pInstance);
    pInstance->release();
}

CustomFaceManage::CustomFaceManage() : m_pDownloadManager(std::make_unique<CDownloadManager>()) {
    m_strFolder = engine::FileUtils::getInstance()->getWritablePath() + FACE_FOLDER;
    engine::FileUtils::getInstance()->createDirectory(m_strFolder);
    CUINotificationCenter::getInstance()->addObserver(this, uinotification_selector(CustomFaceManage::onReload),
                                                      CUSTOM_FACE_RELOAD);
}

CustomFaceManage::~CustomFaceManage() = default;

std::string CustomFaceManage::getCustomFacePath() const {
    engine::FileUtils::getInstance()->createDirectory(m_strFolder);
    return m_strFolder;
}

std::string CustomFaceManage::getCustomFaceFile(DWORD dwUserID) const {
    // Digits only: whatever id a server sends, the name cannot leave the folder.
    return m_strFolder + std::to_string(dwUserID) + ".jpg";
}

bool CustomFaceManage::isCustomFaceExist(DWORD dwUserID) const {
    return engine::FileUtils::getInstance()->isFileExist(getCustomFaceFile(dwUserID));
}

void CustomFaceManage::Announce(DWORD dwUserID) {
    Post(UI_NOTI_UPDATE_LOBBY_MISSION, LOBBY_MISSION_FACE_MODIFIED, dwUserID);
    Post(CUSTOM_FACE_UPDATA_VIEW, CUSTOM_FACE_UPDATA_VIEW_TYPE, dwUserID);
}

bool CustomFaceManage::loadUserCustomFace(DWORD dwUserID, const TCHAR* pszAddress) {
    char szAddress[MAX_ADDRESS_BYTES + 1] = {};
    if (pszAddress != nullptr) TChar2Utf8(pszAddress, szAddress, static_cast<int>(MAX_ADDRESS_BYTES));
    return loadUserCustomFace(dwUserID, std::string(szAddress));
}

bool CustomFaceManage::loadUserCustomFace(DWORD dwUserID, const std::string& strAddress) {
    LvLog("000 loadUserCustomFace00-------------------------------------------------------");
    if (strAddress.size() < MIN_ADDRESS_LENGTH) return false;
    if (isCustomFaceExist(dwUserID)) {
        Announce(dwUserID);
        return true;
    }
    getCustomFacePath();  // the folder may have been removed since
    m_pDownloadManager->PerformDownLoad(std::to_string(dwUserID), strAddress.substr(0, MAX_ADDRESS_BYTES),
                                        getCustomFaceFile(dwUserID),
                                        [this](const _DownloadInfo& Info) { downCallBack(Info); }, 0);
    return true;
}

// On a web download's thread: only a post. Whose face it is (the own one or another player's) is
// decided on the main thread, which owns the global user record; the face cache may outlive it.
void CustomFaceManage::downCallBack(const _DownloadInfo& Info) {
    if (Info.cbStatus != DOWNLOAD_INFO_FINISHED) return;
    char* pEnd = nullptr;
    unsigned long nUserID = std::strtoul(Info.strName.c_str(), &pEnd, 10);
    if (pEnd == Info.strName.c_str() || *pEnd != '\0') return;
    Post(CUSTOM_FACE_RELOAD, 0, static_cast<DWORD>(nUserID));
}

// On the main thread: the fetched picture replaces whatever the texture cache held for the file,
// then the views hear of it.
void CustomFaceManage::onReload(engine::Ref* pObject) {
    auto pBuffer = CUINotificationBuffer::adopt(pObject);
    if (!pBuffer) return;
    const DWORD dwUserID = static_cast<DWORD>(pBuffer->getValue());
    std::string strFile = getCustomFaceFile(dwUserID);
    engine::TextureCache* pCache = engine::TextureCache::getInstance();
    if (engine::Texture2D* pTexture = pCache->getTextureForKey(strFile)) pCache->removeTexture(pTexture);
    if (CGlobalUserInfo::GetInstance() != nullptr && CGlobalUserInfo::CurrentUserID() == dwUserID)
        Announce(dwUserID);
    else
        Post(CUSTOM_FACE_UPDATA_VIEW, CUSTOM_FACE_UPDATA_VIEW_TYPE, dwUserID);
}
