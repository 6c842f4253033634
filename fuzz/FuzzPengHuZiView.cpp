// Fuzz target: the PengHuZi table view's decoders of the game records and scenes of kind 324, and
// the voice records it hands to the table's voice messages (TableViewTarget.h).
#include "fuzz/TableViewTarget.h"
#include "games/penghuzi/PengHuZiEngine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return fuzz_support::SetUpHeadlessTable() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size) {
    static fuzz_support::TableView<NS_PengHuZi::PengHuZiEngine> view;
    return view.Run(data, size);
}
