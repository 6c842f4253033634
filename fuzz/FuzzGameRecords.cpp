// Fuzz target: every reader of the game-server records, the user-record extension items among them.
// The first input byte picks the reader; the rest is the record, in an exact-size buffer.
#include <vector>

#include "fuzz/QuietLog.h"
#include "kernel/PacketCipher.h"
#include "server/GameServerRecords.h"

namespace {

using Reader = void (*)(const void*, WORD);

template <auto Parse>
void Read(const void* pData, WORD wSize) {
    (void)Parse(pData, wSize);
}

constexpr Reader kReaders[] = {
    Read<ParseLogonSuccess>,      Read<ParseLogonFailure>,        Read<ParseUpdateNotify>,
    Read<ParseConfigServer>,      Read<ParseConfigProperty>,      Read<ParseConfigUserRight>,
    Read<ParseUserEnter>,         Read<ParseUserScore>,           Read<ParseUserStatus>,
    Read<ParseUserBasic>,         Read<ParseRequestFailure>,      Read<ParseJoinRoomResult>,
    Read<ParseRoomOperateFailure>, Read<ParseUserInvite>,         Read<ParsePropertySuccess>,
    Read<ParsePropertyFailure>,   Read<ParseSendTrumpet>,         Read<ParseTableInfo>,
    Read<ParseTableStatus>,       Read<ParseSystemMessage>,       Read<ParseFrameSystemMessage>,
    Read<ParseActionMessage>,     Read<ParseOrderList>,           Read<ParseUserInsureInfo>,
    Read<ParseUserInsureSuccess>, Read<ParseUserInsureFailure>,   Read<ParseUserTransferUserInfo>,
    Read<ParseInsureExchangeResult>,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size) {
    if (size < 1 || size - 1 > SOCKET_TCP_PACKET) return 0;
    std::vector<BYTE> record(data + 1, data + size);
    kReaders[data[0] % std::size(kReaders)](record.empty() ? nullptr : record.data(),
                                            static_cast<WORD>(record.size()));
    return 0;
}
