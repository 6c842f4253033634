// Voice messages at a table: the record button, storing received fragments, playing at a seat.
#include "media/TableVoice.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/Node.h"
#include "engine/actions/Action.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/sprite/Sprite.h"
#include "kernel/LvLog.h"
#include "media/QJGameSDK.h"
#include "media/Sound.h"
#include "media/SystemVoiceLayer.h"
#include "plaza/GlobalUserInfo.h"

namespace {

using engine::AudioEngine;
using TouchType = engine::ui::Widget::TouchEventType;

// Where the three dots sit on the seat, as fractions of its width; all at 0.6 of its height.
constexpr float DOT_X[3] = {0.2f, 0.5f, 0.8f};
constexpr float DOT_Y = 0.6f;

std::string WritablePath(const std::string& strFileName) {
    return engine::FileUtils::getInstance()->getWritablePath() + strFileName;
}

// The voice files whose first fragment arrived since the client started and whose last has not, with
// the bytes written so far, oldest first. Only these take further fragments: a middle or last one
// without its first must not grow or play whatever file of that name is there. Main thread only.
struct tagOpenVoice {
    std::string strPath;
    std::uint64_t nBytes = 0;
};
std::vector<tagOpenVoice>& OpenVoices() {
    static std::vector<tagOpenVoice> s_open;
    return s_open;
}

tagOpenVoice* FindOpenVoice(const std::string& strPath) {
    for (tagOpenVoice& open : OpenVoices())
        if (open.strPath == strPath) return &open;
    return nullptr;
}

void ForgetOpenVoice(const std::string& strPath) {
    auto& open = OpenVoices();
    std::erase_if(open, [&](const tagOpenVoice& voice) { return voice.strPath == strPath; });
}

}  // namespace

CTableVoice::CTableVoice(engine::Node* pView, SeatOfUser seatOfUser)
    : m_pView(pView), m_SeatOfUser(std::move(seatOfUser)) {
    m_pVoiceLayer = SystemVoiceLayer::create();
    if (m_pVoiceLayer != nullptr && m_pView != nullptr)
        m_pView->addChild(m_pVoiceLayer, SystemVoiceLayer::VIEW_Z_ORDER);
}

CTableVoice::~CTableVoice() {
    // Stopped sounds never call back; the dots go with them and the music comes back.
    const bool bWasPlaying = !m_Playing.empty();
    for (Playing& playing : m_Playing) {
        if (playing.nAudioID != AudioEngine::INVALID_AUDIO_ID) AudioEngine::stop(playing.nAudioID);
        removeDots(playing.pSeat);
        if (playing.pSeat != nullptr) playing.pSeat->release();
    }
    m_Playing.clear();
    if (bWasPlaying) {
        Sound::getInstance()->resumeMusic();
        Sound::getInstance()->resumeEffect();
    }
}

std::int64_t CTableVoice::nowMillis() const {
    if (m_Clock) return m_Clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string CTableVoice::VoiceFileName(DWORD dwUserID, std::int64_t llStartTime) {
    char szName[48];
    std::snprintf(szName, sizeof(szName), "%u_%" PRId64 ".mp3", static_cast<unsigned>(dwUserID), llStartTime);
    return szName;
}

void CTableVoice::onBtnEventRecord(TouchType type, bool bOwnChairValid) {
    if (m_pVoiceLayer == nullptr) return;
    if (type == TouchType::BEGAN) {
        const std::int64_t llNow = nowMillis();
        if (m_llLastPress >= 0 && llNow - m_llLastPress < PRESS_INTERVAL_MS) return;
        m_llLastPress = llNow;
        if (bOwnChairValid && CQJGameSDK::bCanRecord) m_pVoiceLayer->showVoiceLayer();
    } else if (type == TouchType::ENDED || type == TouchType::CANCELED) {
        m_pVoiceLayer->hideVoiceLayer();
    }
}

bool CTableVoice::OnReviceVoice(const BYTE* pData, DWORD dwSize) {
    Sound* pSound = Sound::getInstance();
    pSound->pauseMusic();
    pSound->resumeEffect();
    if (pData == nullptr || dwSize <= sizeof(tagVoiceRecordHead) - 1) return true;
    tagVoiceRecordHead head;
    std::memcpy(&head, pData, sizeof(head));
    const DWORD dwPresent = dwSize - static_cast<DWORD>(sizeof(head));
    if (head.dwDataLength > dwPresent) {
        LvLog("qlog: voice record says %u bytes but holds %u", static_cast<unsigned>(head.dwDataLength),
              static_cast<unsigned>(dwPresent));
        return false;
    }
    const std::string strPath = WritablePath(VoiceFileName(head.dwUserID, head.llStartTime));
    if (head.cbFlag == 0) {
        ForgetOpenVoice(strPath);
        if (OpenVoices().size() >= OPEN_MESSAGES_MAX) OpenVoices().erase(OpenVoices().begin());
        OpenVoices().push_back(tagOpenVoice{strPath, 0});
    }
    tagOpenVoice* pOpen = FindOpenVoice(strPath);
    if (pOpen == nullptr) {
        LvLog("qlog: voice fragment %u of %s without its first one, dropped",
              static_cast<unsigned>(head.cbFlag), strPath.c_str());
        return true;
    }
    if (pOpen->nBytes + head.dwDataLength > VOICE_FILE_MAX_BYTES) {
        LvLog("qlog: voice message %s passes %llu bytes, dropped", strPath.c_str(),
              static_cast<unsigned long long>(VOICE_FILE_MAX_BYTES));
        ForgetOpenVoice(strPath);
        std::remove(strPath.c_str());
        return true;
    }
    std::FILE* pFile = engine::FileUtils::openPrivateFile(strPath, head.cbFlag == 0 ? "wb" : "ab");
    if (pFile == nullptr) {
        LvLog("qlog: voice file %s cannot be opened", strPath.c_str());
        ForgetOpenVoice(strPath);
        return true;  // the message is lost, the table goes on
    }
    if (head.dwDataLength > 0) std::fwrite(pData + sizeof(head), 1, head.dwDataLength, pFile);
    std::fflush(pFile);
    std::fclose(pFile);
    pOpen->nBytes += head.dwDataLength;
    if (head.cbFlag == 2) {
        ForgetOpenVoice(strPath);
        std::int64_t llLength = 0;
        std::memcpy(&llLength, head.cbReserved, sizeof(llLength));
        playReviceVoice(head.dwUserID, strPath, llLength);
    }
    return true;
}

void CTableVoice::onSoundNotify(const std::string& strFileName) {
    const std::string strPath = WritablePath(strFileName);
    AudioEngine::uncache(strPath);
    const tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData();
    playReviceVoice(pUser != nullptr ? pUser->dwUserID : 0, strPath,
                    m_pVoiceLayer != nullptr ? m_pVoiceLayer->getSubTime() : 0);
}

void CTableVoice::playReviceVoice(DWORD dwUserID, const std::string& strPath, std::int64_t llLength) {
    engine::Node* pSeat = m_SeatOfUser ? m_SeatOfUser(dwUserID) : nullptr;
    if (pSeat == nullptr) return;
    LvLog("qlog: voice of user %u, %" PRId64 " s: %s", static_cast<unsigned>(dwUserID), llLength,
          strPath.c_str());
    Sound::getInstance()->pauseMusic();

    // The seat's previous message gives way to this one.
    for (auto it = m_Playing.begin(); it != m_Playing.end(); ++it) {
        if (it->dwUserID != dwUserID) continue;
        AudioEngine::uncache(it->strPath);
        removeDots(it->pSeat);
        if (it->pSeat != nullptr) it->pSeat->release();
        m_Playing.erase(it);
        break;
    }
    AudioEngine::uncache(strPath);
    removeDots(pSeat);
    const engine::Size size = pSeat->getContentSize();
    for (int i = 0; i < 3; ++i) {
        engine::Sprite* pDot = engine::Sprite::create(DOT_PICTURE);
        if (pDot == nullptr) continue;
        pDot->setPosition(size.width * DOT_X[i], size.height * DOT_Y);
        pSeat->addChild(pDot, 10, DOT_NAMES[i]);
        // The dots pulse one after another while the message plays.
        pDot->runAction(engine::RepeatForever::create(engine::Sequence::create(
            engine::DelayTime::create(0.2f * static_cast<float>(i)), engine::FadeTo::create(0.3f, 90),
            engine::FadeTo::create(0.3f, 255), engine::DelayTime::create(0.2f * static_cast<float>(2 - i)))));
    }
    pSeat->retain();
    m_Playing.push_back(Playing{dwUserID, strPath, pSeat, AudioEngine::INVALID_AUDIO_ID});
    m_dwPlayingUser = dwUserID;

    const int nID = Sound::getInstance()->playEffect(
        strPath, [this, dwUserID](int, const std::string&) { finishPlaying(dwUserID); });
    m_nPlayingID = nID;
    if (nID == AudioEngine::INVALID_AUDIO_ID) {
        // Nothing will call back for a sound that never started: end it now, or the dots stay.
        LvLog("qlog: voice file %s cannot be played", strPath.c_str());
        finishPlaying(dwUserID);
        return;
    }
    m_Playing.back().nAudioID = nID;
}

void CTableVoice::finishPlaying(DWORD dwUserID) {
    for (auto it = m_Playing.begin(); it != m_Playing.end(); ++it) {
        if (it->dwUserID != dwUserID) continue;
        AudioEngine::uncache(it->strPath);
        removeDots(it->pSeat);
        if (it->pSeat != nullptr) it->pSeat->release();
        m_Playing.erase(it);
        break;
    }
    if (m_dwPlayingUser == dwUserID) {
        m_dwPlayingUser = 0;
        m_nPlayingID = AudioEngine::INVALID_AUDIO_ID;
    }
    Sound* pSound = Sound::getInstance();
    pSound->resumeMusic();
    pSound->resumeEffect();
}

void CTableVoice::removeDots(engine::Node* pSeat) {
    if (pSeat == nullptr) return;
    for (const char* pszName : DOT_NAMES) {
        while (engine::Node* pDot = pSeat->getChildByName(pszName))
            pSeat->removeChild(pDot);
    }
}
