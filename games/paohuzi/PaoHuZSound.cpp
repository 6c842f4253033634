// PaoHuZi effects through Sound.
#include "games/paohuzi/PaoHuZSound.h"

namespace NS_PaoHuZ {

std::string GetPaoHuZEffectPath(int nEffect) {
    return Sound::getEffect(static_cast<EFFECT_PHZ>(nEffect));
}

int PlayPaoHuZEffect(int nEffect) {
    return Sound::getInstance()->playEffect(static_cast<EFFECT_PHZ>(nEffect));
}

}  // namespace NS_PaoHuZ
