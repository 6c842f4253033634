// Fuzz target: the tagged value and message decoders, and the typed messages read from them.
//
// A byte form that decodes must encode again to a form that decodes to the same entries (the
// order of entries on the wire is the map's own, so bytes are compared only between two encodes of
// one message).
#include <cstring>

#include "codec/TypedMessages.h"
#include "codec/XMessage.h"
#include "fuzz/QuietLog.h"

namespace {

// A value's wire bytes (bits compared, so a NaN equals itself).
std::vector<BYTE> ValueBytes(const XQJ::xvalue& value) {
    std::vector<BYTE> bytes(value.getEncodeSize() + 1);
    value.encode(bytes.data());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size) {
    XQJ::xmessage message;
    if (!message.decode(data, size)) return 0;
    const std::vector<BYTE> encoded = message.encode();
    XQJ::xmessage again;
    if (!again.decode(encoded.data(), encoded.size())) __builtin_trap();
    if (again.size() != message.size()) __builtin_trap();
    for (const auto& [key, value] : message.entries()) {
        const XQJ::xvalue* pAgain = again.get(key);
        if (pAgain == nullptr || ValueBytes(*pAgain) != ValueBytes(value)) __builtin_trap();
    }
    if (message.encode() != encoded) __builtin_trap();  // encoding is a pure function of the message
    // The readers the servers and clients use on the same bytes.
    (void)message.get_charptr("A");
    (void)message.get_wcharptr("N");
    (void)message.get_uint8ptr("pw");
    (void)message.getDataSize("pv");
    (void)message.get_uint64("uid");
    (void)message.get_double64("x");
    return 0;
}
