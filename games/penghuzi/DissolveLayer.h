// CDissolveLayer: the PengHuZi table's dissolve-vote panel, the shared one: the applicant named, the
// three chairs after it listed in seat order with their answers.
#pragma once

#include "games/table/DissolveLayer.h"

namespace NS_PengHuZi {

using CDissolveLayer = NS_ZiPaiTable::CTableDissolveLayer;

}  // namespace NS_PengHuZi
