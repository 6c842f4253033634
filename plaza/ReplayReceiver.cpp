#include "plaza/ReplayReceiver.h"

#include "kernel/LvLog.h"
#include "plaza/PlazaWire.h"
#include "plaza/ReplayCommands.h"
#include "zipai/ReplayFile.h"

using namespace plaza_replay;

namespace {

WORD Word(const BYTE* p) {
    return static_cast<WORD>(p[0] | p[1] << 8);
}
DWORD Dword(const BYTE* p) {
    return Word(p) | static_cast<DWORD>(Word(p + 2)) << 16;
}
std::string Text(const BYTE* p, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n && p[i] != 0; ++i)
        text.push_back(static_cast<char>(p[i]));
    return text;
}

}  // namespace

bool CReplayReceiver::OnReply(WORD wSubCmdID, const BYTE* pData, WORD wDataSize) {
    IReplaySink* pSink = m_pSink.load();
    switch (wSubCmdID) {
        case SUB_REPLAY_OFFER:
            if (wDataSize != OFFER_REPLY) return false;
            m_bOffered.store(true);
            if (pSink != nullptr) pSink->OnReplayOffer(Word(pData));
            return true;
        case SUB_REPLAY_HANDS: {
            constexpr std::size_t kHead = 4 + REPLAY_TIME_BYTES + 4 + 2 + 2;
            if (wDataSize < kHead) return false;
            const WORD wCount = Word(pData + kHead - 2);
            if (wDataSize != kHead + 2u * wCount) return false;
            std::vector<WORD> hands;
            for (WORD i = 0; i < wCount; ++i)
                hands.push_back(Word(pData + kHead + 2 * i));
            if (pSink != nullptr)
                pSink->OnReplayHands(Dword(pData), Text(pData + 4, REPLAY_TIME_BYTES),
                                     Dword(pData + 4 + REPLAY_TIME_BYTES),
                                     Word(pData + 8 + REPLAY_TIME_BYTES), hands);
            return true;
        }
        case SUB_REPLAY_SHARE:
            if (wDataSize != SHARE_REPLY) return false;
            if (pSink != nullptr)
                pSink->OnReplayShared(Dword(pData), Word(pData + 4), Text(pData + 6, REPLAY_CODE_LENGTH));
            return true;
        case SUB_REPLAY_DATA: {
            if (wDataSize < DATA_HEAD) return false;
            const DWORD dwWhole = Dword(pData), dwAt = Dword(pData + 4);
            const std::size_t nBytes = wDataSize - DATA_HEAD;
            std::vector<BYTE> whole;
            {
                std::lock_guard lock(m_mutex);
                // A first packet starts a replay; every later one goes on where the last ended.
                if (dwAt == 0) {
                    m_data.clear();
                    m_dwWhole = dwWhole;
                }
                if (dwWhole == 0 || dwWhole > zipai::REPLAY_MAX_BYTES || dwWhole != m_dwWhole ||
                    dwAt != m_data.size() || nBytes > dwWhole - dwAt) {
                    LvLog("qlog: replay data of %u bytes at %u of %u dropped", static_cast<unsigned>(nBytes),
                          dwAt, dwWhole);
                    m_data.clear();
                    m_dwWhole = 0;
                    return false;
                }
                m_data.insert(m_data.end(), pData + DATA_HEAD, pData + wDataSize);
                if (m_data.size() < m_dwWhole) return true;
                whole.swap(m_data);
                m_dwWhole = 0;
            }
            if (pSink != nullptr) pSink->OnReplayData(std::move(whole));
            return true;
        }
        default:
            return true;
    }
}
