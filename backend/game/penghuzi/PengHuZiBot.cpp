#include "backend/game/penghuzi/PengHuZiBot.h"

#include <cstring>

#include "backend/game/penghuzi/PengHuZiHuXi.h"
#include "zipai/ZiPaiCard.h"

namespace backend::penghuzi {

using namespace NS_PengHuZi;

std::unique_ptr<IBotStrategy> CreatePengHuZiBot(const tagRoomInfo&, WORD wChairID) {
    return std::make_unique<CPengHuZiBot>(wChairID);
}

BYTE CPengHuZiBot::ChooseThrow(const BYTE cbCardIndex[MAX_INDEX]) {
    return zipai::LeastUsefulCard(cbCardIndex);
}

int CPengHuZiBot::RowHuXi(BYTE, const BYTE cbRow[3]) {
    return ChiRowHuXi(cbRow);
}

bool CPengHuZiBot::HoldsWuFu() const {
    int nWeiPeng = 0;
    for (BYTE i = 0; i < MAX_INDEX; ++i) {
        if (m_cbSetKind[i] == WEAVE_TI || m_cbSetKind[i] == WEAVE_PAO) return false;
        if (m_cbSetKind[i] != 0) ++nWeiPeng;
    }
    if (nWeiPeng != 4) return false;
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        if (m_cbHand[i] >= 2) return true;
    return false;
}

void CPengHuZiBot::OnDealt() {
    std::memset(m_cbSetKind, 0, sizeof(m_cbSetKind));
    m_bWuFuReady = false;
    m_bDeclared = false;
}

void CPengHuZiBot::OnOwnSet(BYTE cbKind, BYTE cbCard) {
    m_cbSetKind[PengHuZiLogic::SwitchToCardIndex(cbCard)] = cbKind;
    // The declaration waits for the next decision: the set may have been the winning one.
    if ((cbKind == WEAVE_WEI || cbKind == WEAVE_PENG) && HoldsWuFu()) m_bWuFuReady = true;
}

void CPengHuZiBot::OnScene(const CMD_S_StatusPlay& scene) {
    std::memset(m_cbSetKind, 0, sizeof(m_cbSetKind));
    if (m_wChairID >= GAME_PLAYER) return;
    for (BYTE w = 0; w < scene.cbWeaveCount[m_wChairID] && w < MAX_WEAVE; ++w) {
        const tagWeaveItem weave = scene.WeaveItemArray[m_wChairID][w];
        if ((weave.cbKind & (WEAVE_TI | WEAVE_PAO | WEAVE_WEI | WEAVE_PENG)) &&
            PengHuZiLogic::IsValidCard(weave.cbCenter))
            m_cbSetKind[PengHuZiLogic::SwitchToCardIndex(weave.cbCenter)] = weave.cbKind;
    }
}

void CPengHuZiBot::OnRoundEnd() {
    m_bWuFuReady = false;
    m_bDeclared = false;
}

bool CPengHuZiBot::Declares(BYTE cbMask, IBotSeat& seat) {
    // Not in place of a hu, and only while the shape holds.
    if ((cbMask & ACK_CHIHU) || !m_bWuFuReady || !HoldsWuFu()) return false;
    m_bWuFuReady = false;
    m_bDeclared = true;
    CMD_C_OperateCard declaration{};
    declaration.cbWuFu = 1;
    seat.SendGameMessage(C_OPERATE_CARD, RecordBytes(declaration));
    return true;
}

}  // namespace backend::penghuzi

namespace backend::wordcard {
template class CWordCardBot<penghuzi::CPengHuZiBot, penghuzi::PengHuZiGame>;
}  // namespace backend::wordcard
