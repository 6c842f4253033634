#include "zipai/penghuzi/PengHuZiLogic.h"

#include <cstring>

#include "kernel/Random.h"

namespace NS_PengHuZi {

namespace {

constexpr const char* kHuKindPictures[HU_KIND_COUNT] = {
    "EndTip_hu",
    "EndTip_tianHu",
    "EndTip_diHu",
    "EndTip_paoHu",
    "EndTip_pengHu",
    "EndTip_saoHu",
    "EndTip_tiLongLianHu",
    "EndTip_pengSanDaLianHu",
    "EndTip_pengSiQinLianHu",
    "EndTip_wuFu",
    "EndTip_saoSanDaLianHu",
    "EndTip_saoSiQinLianHu",
    "EndTip_xiaoQiDui",
    "EndTip_shuangLong",
    "EndTip_pengHuDiHu",
    "EndTip_paoHuDiHu",
    "EndTip_pengSanDaDiHu",
    "EndTip_pengSiQinDiHu",
    nullptr,
    nullptr,
};

constexpr BYTE kRunKinds[3] = {CHI_LEFT, CHI_CENTER, CHI_RIGHT};

// A card held three times stays a wei or peng and is never broken up; an absent one cannot take part.
inline bool IsPartner(BYTE cbCount) {
    return cbCount != 0 && cbCount != 3;
}

inline BYTE OtherSizeIndex(BYTE cbIndex) {
    return static_cast<BYTE>((cbIndex + 10) % MAX_INDEX);
}

// A run of three starting offset below the card stays within 1..10 of its own size.
inline bool RunFits(BYTE cbIndex, BYTE cbOffset) {
    BYTE cbNumber = cbIndex % 10;
    return cbNumber >= cbOffset && cbNumber - cbOffset <= 7;
}

inline void SetRow(BYTE (&cbRow)[3], BYTE a, BYTE b, BYTE c) {
    cbRow[0] = a;
    cbRow[1] = b;
    cbRow[2] = c;
}

}  // namespace

const char* GetHuKindPictureName(BYTE cbHuKind) {
    return cbHuKind < HU_KIND_COUNT ? kHuKindPictures[cbHuKind] : nullptr;
}

const BYTE PengHuZiLogic::m_cbCardDataArray[FULL_COUNT] = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,  //
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,  //
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,  //
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,  //
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A,  //
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A,  //
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A,  //
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A,  //
};

void PengHuZiLogic::RandCardData(BYTE cbCardData[], BYTE cbMaxCount) const {
    if (cbCardData == nullptr) return;
    // Draw without replacement from the first cbDrawCount deck cards; the work list shrinks by one
    // each time, the drawn slot taking the last card still in play.
    const BYTE cbDrawCount = cbMaxCount < FULL_COUNT ? cbMaxCount : FULL_COUNT;
    BYTE cbCardTemp[FULL_COUNT];
    std::memcpy(cbCardTemp, m_cbCardDataArray, sizeof(cbCardTemp));
    for (BYTE i = 0; i < cbDrawCount; ++i) {
        const BYTE cbLeft = static_cast<BYTE>(cbDrawCount - i);
        const BYTE cbPosition = static_cast<BYTE>(Lrand48() % cbLeft);
        cbCardData[i] = cbCardTemp[cbPosition];
        cbCardTemp[cbPosition] = cbCardTemp[cbLeft - 1];
    }
    for (unsigned i = cbDrawCount; i < cbMaxCount; ++i)
        cbCardData[i] = 0;
}

bool PengHuZiLogic::RemoveCard(BYTE cbCardData[], BYTE cbCardCount, const BYTE cbRemoveCard[],
                               BYTE cbRemoveCount) const {
    if (cbCardCount > MAX_COUNT || cbRemoveCount > cbCardCount) return false;
    if (cbRemoveCount > 0 && (cbCardData == nullptr || cbRemoveCard == nullptr)) return false;

    BYTE cbCardTemp[MAX_COUNT] = {};
    if (cbCardCount > 0) std::memcpy(cbCardTemp, cbCardData, cbCardCount);

    // A cleared slot holds 0, so a 0 to remove (no card) never matches anything.
    BYTE cbDeleteCount = 0;
    for (BYTE i = 0; i < cbRemoveCount; ++i) {
        if (cbRemoveCard[i] == 0) continue;
        for (BYTE j = 0; j < cbCardCount; ++j) {
            if (cbCardTemp[j] == cbRemoveCard[i]) {
                cbCardTemp[j] = 0;
                ++cbDeleteCount;
                break;
            }
        }
    }
    if (cbDeleteCount != cbRemoveCount) return false;

    BYTE cbPosition = 0;
    for (BYTE j = 0; j < cbCardCount; ++j) {
        if (cbCardTemp[j] != 0) cbCardData[cbPosition++] = cbCardTemp[j];
    }
    return true;
}

bool PengHuZiLogic::RemoveCard(CardIndexTable& cbCardIndex, BYTE cbRemoveCard) const {
    if (!IsValidCard(cbRemoveCard)) return false;
    BYTE& cbCount = cbCardIndex[SwitchToCardIndex(cbRemoveCard)];
    if (cbCount == 0) return false;
    --cbCount;
    return true;
}

bool PengHuZiLogic::RemoveCard(CardIndexTable& cbCardIndex, const BYTE cbRemoveCard[],
                               BYTE cbRemoveCount) const {
    if (cbRemoveCount > 0 && cbRemoveCard == nullptr) return false;
    for (BYTE i = 0; i < cbRemoveCount; ++i) {
        const BYTE cbCard = cbRemoveCard[i];
        if (!IsValidCard(cbCard) || cbCardIndex[SwitchToCardIndex(cbCard)] == 0) {
            // Put back what this call already took: the table is as it was.
            for (BYTE j = 0; j < i; ++j)
                ++cbCardIndex[SwitchToCardIndex(cbRemoveCard[j])];
            return false;
        }
        --cbCardIndex[SwitchToCardIndex(cbCard)];
    }
    return true;
}

BYTE PengHuZiLogic::GetAcitonTiCard(const CardIndexTable& cbCardIndex,
                                    BYTE (&cbTiCardIndex)[MAX_INDEX]) const {
    return zipai::IndexesHeld(cbCardIndex, 4, cbTiCardIndex);
}

BYTE PengHuZiLogic::GetActionWeiCard(const CardIndexTable& cbCardIndex,
                                     BYTE (&cbWeiCardIndex)[MAX_INDEX]) const {
    return zipai::IndexesHeld(cbCardIndex, 3, cbWeiCardIndex);
}

BYTE PengHuZiLogic::GetAcitonQiDuiCard(const CardIndexTable& cbCardIndex,
                                       BYTE (&cbPairCardIndex)[MAX_INDEX]) const {
    return zipai::IndexesHeld(cbCardIndex, 2, cbPairCardIndex);
}

BYTE PengHuZiLogic::GetCardCount(const CardIndexTable& cbCardIndex) const {
    BYTE cbCount = 0;
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        cbCount = static_cast<BYTE>(cbCount + cbCardIndex[i]);
    return cbCount;
}

BYTE PengHuZiLogic::GetWeaveHuXi(WORD /*wValue*/) const {
    return 0;
}

BYTE PengHuZiLogic::SwitchToCardData(const CardIndexTable& cbCardIndex, BYTE cbCardData[],
                                     BYTE cbMaxCount) const {
    return zipai::CardsOfTable(cbCardIndex, cbCardData, cbMaxCount);
}

BYTE PengHuZiLogic::SwitchToCardIndex(const BYTE cbCardData[], BYTE cbCardCount,
                                      CardIndexTable& cbCardIndex) const {
    return zipai::TableOfCards(cbCardData, cbCardCount, cbCardIndex);
}

bool PengHuZiLogic::IsTiPaoCard(const CardIndexTable& cbCardIndex, BYTE cbCardData) const {
    return IsValidCard(cbCardData) && cbCardIndex[SwitchToCardIndex(cbCardData)] == 3;
}

bool PengHuZiLogic::IsWeiPengCard(const CardIndexTable& cbCardIndex, BYTE cbCardData) const {
    return IsValidCard(cbCardData) && cbCardIndex[SwitchToCardIndex(cbCardData)] == 2;
}

BYTE PengHuZiLogic::TakeOutChiCard(CardIndexTable& cbCardIndex, BYTE cbCurrentCard,
                                   BYTE (&cbResultCard)[3]) const {
    if (!IsValidCard(cbCurrentCard)) return 0;
    const BYTE cbIndex = SwitchToCardIndex(cbCurrentCard);
    // Every combination below takes at least one copy of the card.
    if (cbCardIndex[cbIndex] == 0) return 0;

    const BYTE cbOther = OtherSizeIndex(cbIndex);
    const BYTE cbOtherCard = SwitchToCardData(cbOther);
    const bool bBig = cbIndex >= 10;

    // Mixed sizes come first in this game, before 2-7-10 and runs.
    if (cbCardIndex[cbIndex] >= 2 && IsPartner(cbCardIndex[cbOther])) {
        cbCardIndex[cbIndex] -= 2;
        cbCardIndex[cbOther] -= 1;
        SetRow(cbResultCard, cbCurrentCard, cbCurrentCard, cbOtherCard);
        return bBig ? CHI_TWO_BIG : CHI_TWO_SMALL;
    }
    if (cbCardIndex[cbOther] == 2) {
        cbCardIndex[cbIndex] -= 1;
        cbCardIndex[cbOther] -= 2;
        SetRow(cbResultCard, cbCurrentCard, cbOtherCard, cbOtherCard);
        return bBig ? CHI_TWO_SMALL : CHI_TWO_BIG;
    }

    const BYTE cbBase = bBig ? 10 : 0;
    if (zipai::IsRedCard(cbCurrentCard)) {
        const BYTE cbTwo = cbBase + 1, cbSeven = cbBase + 6, cbTen = cbBase + 9;
        if (IsPartner(cbCardIndex[cbTwo]) && IsPartner(cbCardIndex[cbSeven]) &&
            IsPartner(cbCardIndex[cbTen])) {
            --cbCardIndex[cbTwo];
            --cbCardIndex[cbSeven];
            --cbCardIndex[cbTen];
            SetRow(cbResultCard, SwitchToCardData(cbTwo), SwitchToCardData(cbSeven), SwitchToCardData(cbTen));
            return CHI_2_7_10;
        }
    }

    for (BYTE cbOffset = 0; cbOffset < 3; ++cbOffset) {
        if (!RunFits(cbIndex, cbOffset)) continue;
        const BYTE cbStart = static_cast<BYTE>(cbIndex - cbOffset);
        if (IsPartner(cbCardIndex[cbStart]) && IsPartner(cbCardIndex[cbStart + 1]) &&
            IsPartner(cbCardIndex[cbStart + 2])) {
            --cbCardIndex[cbStart];
            --cbCardIndex[cbStart + 1];
            --cbCardIndex[cbStart + 2];
            SetRow(cbResultCard, SwitchToCardData(cbStart), SwitchToCardData(cbStart + 1),
                   SwitchToCardData(cbStart + 2));
            return kRunKinds[cbOffset];
        }
    }
    return 0;
}

BYTE PengHuZiLogic::GetActionChiCard(const CardIndexTable& cbCardIndex, BYTE cbCurrentCard,
                                     tagChiCardInfo (&ChiCardInfo)[MAX_CHI_INFO]) const {
    // The view turns every entry with a non-zero kind into a button: unused entries must be empty.
    std::memset(ChiCardInfo, 0, sizeof(ChiCardInfo));
    if (!IsValidCard(cbCurrentCard)) return 0;
    const BYTE cbIndex = SwitchToCardIndex(cbCurrentCard);
    if (cbCardIndex[cbIndex] >= 3) return 0;

    BYTE cbInfoCount = 0;
    // Row 0 has been taken out of cbCopy (without the card itself, which is not in the hand). The option
    // stands only when bi rows use up every copy of the card still held.
    auto AddOption = [&](BYTE cbChiKind, CardIndexTable& cbCopy, BYTE a, BYTE b, BYTE c) {
        tagChiCardInfo Info{};
        Info.cbChiKind = cbChiKind;
        Info.cbCenter = cbCurrentCard;
        SetRow(Info.cbRows[0], a, b, c);
        Info.cbRowCount = 1;
        while (cbCopy[cbIndex] > 0) {
            if (Info.cbRowCount >= MAX_CHI_ROW) return;
            if (TakeOutChiCard(cbCopy, cbCurrentCard, Info.cbRows[Info.cbRowCount]) == 0) return;
            ++Info.cbRowCount;
        }
        ChiCardInfo[cbInfoCount++] = Info;
    };

    const BYTE cbOther = OtherSizeIndex(cbIndex);
    const BYTE cbOtherCard = SwitchToCardData(cbOther);
    const bool bBig = cbIndex >= 10;

    if (cbCardIndex[cbIndex] >= 1 && IsPartner(cbCardIndex[cbOther])) {
        CardIndexTable cbCopy;
        std::memcpy(cbCopy, cbCardIndex, sizeof(cbCopy));
        --cbCopy[cbIndex];
        --cbCopy[cbOther];
        AddOption(bBig ? CHI_TWO_BIG : CHI_TWO_SMALL, cbCopy, cbCurrentCard, cbCurrentCard, cbOtherCard);
    }
    if (cbCardIndex[cbOther] == 2) {
        CardIndexTable cbCopy;
        std::memcpy(cbCopy, cbCardIndex, sizeof(cbCopy));
        cbCopy[cbOther] = 0;
        AddOption(bBig ? CHI_TWO_SMALL : CHI_TWO_BIG, cbCopy, cbCurrentCard, cbOtherCard, cbOtherCard);
    }

    const BYTE cbBase = bBig ? 10 : 0;
    if (zipai::IsRedCard(cbCurrentCard)) {
        const BYTE cbRed[3] = {static_cast<BYTE>(cbBase + 1), static_cast<BYTE>(cbBase + 6),
                               static_cast<BYTE>(cbBase + 9)};
        bool bFits = true;
        for (BYTE cbRedIndex : cbRed) {
            if (cbRedIndex != cbIndex && !IsPartner(cbCardIndex[cbRedIndex])) bFits = false;
        }
        if (bFits) {
            CardIndexTable cbCopy;
            std::memcpy(cbCopy, cbCardIndex, sizeof(cbCopy));
            for (BYTE cbRedIndex : cbRed) {
                if (cbRedIndex != cbIndex) --cbCopy[cbRedIndex];
            }
            AddOption(CHI_2_7_10, cbCopy, SwitchToCardData(cbRed[0]), SwitchToCardData(cbRed[1]),
                      SwitchToCardData(cbRed[2]));
        }
    }

    for (BYTE cbOffset = 0; cbOffset < 3; ++cbOffset) {
        if (!RunFits(cbIndex, cbOffset)) continue;
        const BYTE cbStart = static_cast<BYTE>(cbIndex - cbOffset);
        bool bFits = true;
        for (BYTE k = cbStart; k < cbStart + 3; ++k) {
            if (k != cbIndex && !IsPartner(cbCardIndex[k])) bFits = false;
        }
        if (!bFits) continue;
        CardIndexTable cbCopy;
        std::memcpy(cbCopy, cbCardIndex, sizeof(cbCopy));
        for (BYTE k = cbStart; k < cbStart + 3; ++k) {
            if (k != cbIndex) --cbCopy[k];
        }
        AddOption(kRunKinds[cbOffset], cbCopy, SwitchToCardData(cbStart), SwitchToCardData(cbStart + 1),
                  SwitchToCardData(cbStart + 2));
    }
    return cbInfoCount;
}

bool PengHuZiLogic::IsChiCard(const CardIndexTable& cbCardIndex, BYTE cbCurrentCard) const {
    if (!IsValidCard(cbCurrentCard)) return false;
    const BYTE cbIndex = SwitchToCardIndex(cbCurrentCard);
    // A hand already holding four cannot receive a fifth copy; also keeps the added count from wrapping.
    if (cbCardIndex[cbIndex] >= 4) return false;

    CardIndexTable cbCopy;
    std::memcpy(cbCopy, cbCardIndex, sizeof(cbCopy));
    ++cbCopy[cbIndex];
    BYTE cbResult[3];
    while (cbCopy[cbIndex] != 0) {
        if (TakeOutChiCard(cbCopy, cbCurrentCard, cbResult) == 0) break;
    }
    return cbCopy[cbIndex] == 0;
}

}  // namespace NS_PengHuZi
