#include "games/table/CardPictures.h"

#include <string>

#include "engine/sprite/Sprite.h"
#include "zipai/ZiPaiCard.h"

namespace NS_ZiPaiTable {

int CardValueEx(BYTE cbCard) {
    return zipai::IsValidCard(cbCard) ? zipai::IndexOfCard(cbCard) + 1 : 0;
}

engine::Sprite* CreateHandCard(BYTE cbCard) {
    return engine::Sprite::create("card/2/" + std::to_string(CardValueEx(cbCard)) + ".png");
}

engine::Sprite* CreateTableCard(BYTE cbCard) {
    if (!zipai::IsValidCard(cbCard)) return engine::Sprite::create("card/card_N.png");
    return engine::Sprite::create("card/1/" + std::to_string(CardValueEx(cbCard)) + ".png");
}

engine::Sprite* CreateBigCard(BYTE cbCard) {
    return engine::Sprite::create("card/3/" + std::to_string(CardValueEx(cbCard)) + ".png");
}

}  // namespace NS_ZiPaiTable
