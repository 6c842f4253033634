// Fuzz target: the tagged value and message decoders, and the typed messages read from them (the
// account log-on, the registration and the game-server log-on, every getter).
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

// Every character of a text getter's result, to its terminator.
std::size_t Length(const char* psz) {
    return std::strlen(psz);
}
std::size_t Length(const TCHAR* psz) {
    return std::char_traits<TCHAR>::length(psz);
}

// The three typed messages the servers read from the same bytes, every getter of each.
std::size_t ReadTypedMessages(const BYTE* data, std::size_t size) {
    std::size_t n = 0;
    if (auto m = XQJ::CMD_MB_XLogonAccounts<XQJ::xmessage_cptr>::decode(data, size)) {
        n += m->get_version() + m->get_device_type() + m->get_module_id();
        n += Length(m->get_accounts()) + Length(m->get_password()) + Length(m->get_machine_id()) +
             Length(m->get_app_id()) + Length(m->get_mobile_phone()) + Length(m->get_platform_id()) +
             Length(m->get_sms_code()) + Length(m->get_client_gid());
    }
    if (auto m = XQJ::CMD_MB_XRegisterAccounts<XQJ::xmessage_cptr>::decode(data, size)) {
        n += m->get_version() + m->get_device_type() + m->get_module_id() + m->get_face_id() + m->get_gender();
        n += Length(m->get_accounts()) + Length(m->get_nick_name()) + Length(m->get_logon_password()) +
             Length(m->get_wechat_id()) + Length(m->get_app_id()) + Length(m->get_bank_password()) +
             Length(m->get_machine_id()) + Length(m->get_mobile_phone()) + Length(m->get_sms_code()) +
             Length(m->get_platform_id()) + Length(m->get_text_sp()) + Length(m->get_text_cp()) +
             Length(m->get_head_image_url()) + Length(m->get_client_gid());
    }
    if (auto m = XQJ::CMD_GR_XLogonMobile<XQJ::xmessage_cptr>::decode(data, size)) {
        n += m->get_kind_id() + m->get_game_version() + m->get_device_type() + m->get_behavior_flags() +
             m->get_page_table_count() + m->get_user_id();
        n += Length(m->get_server_password()) + Length(m->get_room_password()) + Length(m->get_password()) +
             Length(m->get_machine_id()) + Length(m->get_mobile_phone());
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size) {
    volatile std::size_t nRead = ReadTypedMessages(data, size);
    (void)nRead;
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
