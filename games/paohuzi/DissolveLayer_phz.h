// CDissolveLayer_phz: the PaoHuZi table's dissolve-vote panel, the shared one: all three chairs in
// chair order with their answers, the applicant named above them.
#pragma once

#include "games/table/DissolveLayer.h"

namespace NS_PaoHuZ {

using CDissolveLayer_phz = NS_ZiPaiTable::CTableDissolveLayer;

}  // namespace NS_PaoHuZ
