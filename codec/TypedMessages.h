// Typed faces of the tagged messages the client sends: each message class wraps a shared
// XQJ::xmessage and sets or reads its keys by name with their fixed types. Over a writable message
// (xmessage_ptr) the classes build a request; over a read-only one (xmessage_cptr) they read it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "codec/XMessage.h"

namespace XQJ {

using xmessage_ptr = std::shared_ptr<xmessage>;
using xmessage_cptr = std::shared_ptr<const xmessage>;

// Client version 7.5.7.10, read from the top byte.
inline constexpr DWORD XCLIENT_VERSION = 0x0705070A;
// Device type of this client.
inline constexpr BYTE XDEVICE_TYPE = 16;

// The text helpers behind the typed setters.
namespace text {
// 16-bit text -> code page 936 into a zero-filled buffer of nBufferSize bytes (at most nBufferSize - 1
// are written); a null source gives an empty text.
xvalue CodePageText(const TCHAR* pszText, std::size_t nBufferSize);
// The same without a size limit: the whole text converted.
xvalue CodePageText(const TCHAR* pszText);
// Code page 936 text -> 16-bit text of at most nUnits - 1 units and a terminator.
xvalue WideFromCodePage(const char* pszText, std::size_t nUnits);
// True for a present, non-empty text.
inline bool Given(const TCHAR* pszText) {
    return pszText != nullptr && pszText[0] != 0;
}
inline bool Given(const char* pszText) {
    return pszText != nullptr && pszText[0] != 0;
}
}  // namespace text

template <typename P>
class proto_base {
public:
    using pointer_type = P;
    using message_type = typename P::element_type;
    static constexpr bool writable = !std::is_const_v<message_type>;

    explicit proto_base(P pMessage) : m_pMessage(std::move(pMessage)) {}
    virtual ~proto_base() = default;  // drops the reference to the message

    const P& message() const { return m_pMessage; }
    bool valid() const { return m_pMessage != nullptr; }

protected:
    P m_pMessage;
};

template <typename M, typename P>
class proto : public proto_base<P> {
public:
    using proto_base<P>::writable;

    explicit proto(P pMessage) : proto_base<P>(std::move(pMessage)) {}

    // A new message with an empty name, ready for its keys.
    static M create() requires writable { return M(std::make_shared<xmessage>()); }
    // Reads a received byte form into a read-only message; none when it does not decode.
    static std::optional<M> decode(const BYTE* pData, std::size_t nSize) requires(!writable) {
        auto pMessage = std::make_shared<xmessage>();
        if (!pMessage->decode(pData, nSize)) return std::nullopt;
        return M(P(std::move(pMessage)));
    }

    std::size_t getEncodeSize() const { return this->m_pMessage->getEncodeSize(); }
    // Encodes into a send buffer of nCapacity bytes; false, and nothing written, when it does not fit.
    bool encodeTo(BYTE* pBuffer, std::size_t nCapacity, std::size_t& nSize) const {
        nSize = getEncodeSize();
        if (nSize > nCapacity) {
            nSize = 0;
            return false;
        }
        this->m_pMessage->encode(pBuffer);
        return true;
    }

protected:
    const xmessage& msg() const { return *this->m_pMessage; }
    void put(std::string_view key, xvalue value) requires writable {
        this->m_pMessage->set(key, std::move(value));
    }
    // Text getters fall back to an empty text, so a reader never meets a null pointer.
    const char* text8(std::string_view key) const { return msg().get_charptr(key, ""); }
    const TCHAR* text16(std::string_view key) const { return msg().get_wcharptr(key, u""); }
};

// Sends a typed message on a socket with SendData(main, sub, data, size): false, and nothing sent,
// when its byte form exceeds the message's send buffer. True says nothing about the connection.
template <typename Socket, typename M>
bool SendTypedMessage(Socket& socket, const M& message) {
    BYTE cbBuffer[M::SEND_BUFFER_SIZE];
    std::size_t nSize = 0;
    if (!message.encodeTo(cbBuffer, sizeof(cbBuffer), nSize)) return false;
    socket.SendData(M::MAIN_CMD, M::SUB_CMD, cbBuffer, static_cast<WORD>(nSize));
    return true;
}

// Account log-on at the log-on server.
template <typename P = xmessage_ptr>
class CMD_MB_XLogonAccounts : public proto<CMD_MB_XLogonAccounts<P>, P> {
    using base = proto<CMD_MB_XLogonAccounts<P>, P>;

public:
    using base::base;
    static constexpr WORD MAIN_CMD = 100;
    static constexpr WORD SUB_CMD = 2;
    static constexpr std::size_t SEND_BUFFER_SIZE = 1024;

    void set_version(DWORD dwVersion) requires base::writable { this->put("V", dwVersion); }
    void set_device_type(BYTE cbDeviceType) requires base::writable { this->put("dt", cbDeviceType); }
    void set_module_id(WORD wModuleID) requires base::writable { this->put("modu", wModuleID); }
    void set_accounts(const TCHAR* pszAccounts) requires base::writable {
        this->put("A", xvalue(pszAccounts));
    }
    void set_password(const TCHAR* pszPassword) requires base::writable {
        this->put("P", text::CodePageText(pszPassword, 33));
    }
    void set_machine_id(const TCHAR* pszMachineID) requires base::writable {
        this->put("MID", text::CodePageText(pszMachineID, 33));
    }
    void set_app_id(const TCHAR* pszAppID) requires base::writable {
        this->put("APID", text::CodePageText(pszAppID));
    }
    void set_mobile_phone(const TCHAR* pszMobile) requires base::writable {
        this->put("MobP", text::CodePageText(pszMobile, 12));
    }
    void set_platform_id(const TCHAR* pszPlatformID) requires base::writable {
        this->put("PPID", text::CodePageText(pszPlatformID, 19));
    }
    void set_sms_code(const TCHAR* pszSMSCode) requires base::writable {
        this->put("SMS", text::CodePageText(pszSMSCode, 7));
    }
    void set_client_gid(const char* pszGID) requires base::writable { this->put("GID", xvalue(pszGID)); }

    DWORD get_version(DWORD def = 0) const { return this->msg().get_uint32("V", def); }
    BYTE get_device_type(BYTE def = 0) const { return this->msg().get_uint8("dt", def); }
    WORD get_module_id(WORD def = 0) const { return this->msg().get_uint16("modu", def); }
    const TCHAR* get_accounts() const { return this->text16("A"); }
    const char* get_password() const { return this->text8("P"); }
    const char* get_machine_id() const { return this->text8("MID"); }
    const char* get_app_id() const { return this->text8("APID"); }
    const char* get_mobile_phone() const { return this->text8("MobP"); }
    const char* get_platform_id() const { return this->text8("PPID"); }
    const char* get_sms_code() const { return this->text8("SMS"); }
    const char* get_client_gid() const { return this->text8("GID"); }
};

// Account registration at the log-on server.
template <typename P = xmessage_ptr>
class CMD_MB_XRegisterAccounts : public proto<CMD_MB_XRegisterAccounts<P>, P> {
    using base = proto<CMD_MB_XRegisterAccounts<P>, P>;

public:
    using base::base;
    static constexpr WORD MAIN_CMD = 100;
    static constexpr WORD SUB_CMD = 3;
    static constexpr std::size_t SEND_BUFFER_SIZE = 1024;

    void set_version(DWORD dwVersion) requires base::writable { this->put("V", dwVersion); }
    void set_device_type(BYTE cbDeviceType) requires base::writable { this->put("dt", cbDeviceType); }
    void set_module_id(WORD wModuleID) requires base::writable { this->put("modu", wModuleID); }
    // An absent or empty account name still travels, as a 16-bit text of length 0.
    void set_accounts(const TCHAR* pszAccounts) requires base::writable {
        this->put("A", xvalue(text::Given(pszAccounts) ? pszAccounts : static_cast<const TCHAR*>(nullptr)));
    }
    void set_nick_name(const TCHAR* pszNickName) requires base::writable {
        this->put("N", xvalue(pszNickName));
    }
    void set_logon_password(const TCHAR* pszPassword) requires base::writable {
        this->put("LP", text::CodePageText(pszPassword, 33));
    }
    // The WeChat identifier arrives as code page 936 text.
    void set_wechat_id(const char* pszWeChatID) requires base::writable {
        this->put("WX", text::WideFromCodePage(pszWeChatID, 256));
    }
    void set_app_id(const TCHAR* pszAppID) requires base::writable {
        this->put("APID", text::CodePageText(pszAppID));
    }
    void set_bank_password(const TCHAR* pszPassword) requires base::writable {
        this->put("BP", text::CodePageText(pszPassword, 33));
    }
    void set_face_id(WORD wFaceID) requires base::writable { this->put("FID", wFaceID); }
    void set_gender(BYTE cbGender) requires base::writable { this->put("GDR", cbGender); }
    void set_machine_id(const TCHAR* pszMachineID) requires base::writable {
        this->put("MID", text::CodePageText(pszMachineID, 33));
    }
    void set_mobile_phone(const TCHAR* pszMobile) requires base::writable {
        this->put("MobP", text::CodePageText(pszMobile, 12));
    }
    void set_sms_code(const TCHAR* pszSMSCode) requires base::writable {
        this->put("SMS", text::CodePageText(pszSMSCode));
    }
    void set_platform_id(const TCHAR* pszPlatformID) requires base::writable {
        this->put("PPID", text::CodePageText(pszPlatformID, 19));
    }
    void set_text_sp(const TCHAR* pszText) requires base::writable { this->put("SP", xvalue(pszText)); }
    void set_text_cp(const TCHAR* pszText) requires base::writable { this->put("CP", xvalue(pszText)); }
    void set_head_image_url(const char* pszAddress) requires base::writable {
        this->put("HIU", xvalue(pszAddress));
    }
    void set_client_gid(const char* pszGID) requires base::writable { this->put("GID", xvalue(pszGID)); }

    DWORD get_version(DWORD def = 0) const { return this->msg().get_uint32("V", def); }
    BYTE get_device_type(BYTE def = 0) const { return this->msg().get_uint8("dt", def); }
    WORD get_module_id(WORD def = 0) const { return this->msg().get_uint16("modu", def); }
    const TCHAR* get_accounts() const { return this->text16("A"); }
    const TCHAR* get_nick_name() const { return this->text16("N"); }
    const char* get_logon_password() const { return this->text8("LP"); }
    const TCHAR* get_wechat_id() const { return this->text16("WX"); }
    const char* get_app_id() const { return this->text8("APID"); }
    const char* get_bank_password() const { return this->text8("BP"); }
    WORD get_face_id(WORD def = 0) const { return this->msg().get_uint16("FID", def); }
    BYTE get_gender(BYTE def = 0) const { return this->msg().get_uint8("GDR", def); }
    const char* get_machine_id() const { return this->text8("MID"); }
    const char* get_mobile_phone() const { return this->text8("MobP"); }
    const char* get_sms_code() const { return this->text8("SMS"); }
    const char* get_platform_id() const { return this->text8("PPID"); }
    const TCHAR* get_text_sp() const { return this->text16("SP"); }
    const TCHAR* get_text_cp() const { return this->text16("CP"); }
    const char* get_head_image_url() const { return this->text8("HIU"); }
    const char* get_client_gid() const { return this->text8("GID"); }
};

// Log-on at a game server.
template <typename P = xmessage_ptr>
class CMD_GR_XLogonMobile : public proto<CMD_GR_XLogonMobile<P>, P> {
    using base = proto<CMD_GR_XLogonMobile<P>, P>;

public:
    using base::base;
    static constexpr WORD MAIN_CMD = 1;
    static constexpr WORD SUB_CMD = 2;
    static constexpr std::size_t SEND_BUFFER_SIZE = 512;

    void set_kind_id(WORD wKindID) requires base::writable { this->put("gid", wKindID); }
    void set_game_version(DWORD dwVersion) requires base::writable { this->put("pv", dwVersion); }
    void set_device_type(BYTE cbDeviceType) requires base::writable { this->put("dt", cbDeviceType); }
    void set_behavior_flags(WORD wFlags) requires base::writable { this->put("bf", wFlags); }
    void set_page_table_count(WORD wCount) requires base::writable { this->put("ptc", wCount); }
    void set_server_password(const TCHAR* pszPassword) requires base::writable {
        this->put("ss", text::CodePageText(pszPassword, 128));
    }
    void set_room_password(const TCHAR* pszPassword) requires base::writable {
        this->put("rp", text::CodePageText(pszPassword, 128));
    }
    void set_user_id(DWORD dwUserID) requires base::writable { this->put("id", dwUserID); }
    void set_password(const TCHAR* pszPassword) requires base::writable {
        this->put("P", text::CodePageText(pszPassword, 33));
    }
    void set_machine_id(const TCHAR* pszMachineID) requires base::writable {
        this->put("MID", text::CodePageText(pszMachineID, 33));
    }
    void set_mobile_phone(const TCHAR* pszMobile) requires base::writable {
        this->put("mb", text::CodePageText(pszMobile, 12));
    }

    WORD get_kind_id(WORD def = 0) const { return this->msg().get_uint16("gid", def); }
    DWORD get_game_version(DWORD def = 0) const { return this->msg().get_uint32("pv", def); }
    BYTE get_device_type(BYTE def = 0) const { return this->msg().get_uint8("dt", def); }
    WORD get_behavior_flags(WORD def = 0) const { return this->msg().get_uint16("bf", def); }
    WORD get_page_table_count(WORD def = 0) const { return this->msg().get_uint16("ptc", def); }
    const char* get_server_password() const { return this->text8("ss"); }
    const char* get_room_password() const { return this->text8("rp"); }
    DWORD get_user_id(DWORD def = 0) const { return this->msg().get_uint32("id", def); }
    const char* get_password() const { return this->text8("P"); }
    const char* get_machine_id() const { return this->text8("MID"); }
    const char* get_mobile_phone() const { return this->text8("mb"); }
};

// What the callers pass to build each request; null or empty texts count as not given.
struct tagXLogonAccountsArgs {
    WORD wModuleID = 0;
    const TCHAR* pszAccounts = nullptr;
    const TCHAR* pszPassword = nullptr;   // the 32-character digest
    const TCHAR* pszMachineID = nullptr;  // from the global user record
    const TCHAR* pszAppID = nullptr;
    const TCHAR* pszMobilePhone = nullptr;  // from the global user record
    const TCHAR* pszPlatformID = nullptr;
    const TCHAR* pszSMSCode = nullptr;
    const char* pszClientGID = nullptr;  // the deployment's client identifier
};

struct tagXRegisterAccountsArgs {
    WORD wModuleID = 0;
    const TCHAR* pszAccounts = nullptr;
    const TCHAR* pszNickName = nullptr;
    const TCHAR* pszLogonPassword = nullptr;
    const char* pszWeChatID = nullptr;  // code page 936, from the device bridge
    const TCHAR* pszAppID = nullptr;
    const TCHAR* pszBankPassword = nullptr;
    WORD wFaceID = 0;
    BYTE cbGender = 0;
    const TCHAR* pszMachineID = nullptr;
    const TCHAR* pszMobilePhone = nullptr;
    const TCHAR* pszSMSCode = nullptr;
    const TCHAR* pszPlatformID = nullptr;
    const TCHAR* pszTextSP = nullptr;
    const TCHAR* pszTextCP = nullptr;
    const char* pszHeadImageUrl = nullptr;
    const char* pszClientGID = nullptr;
};

struct tagXLogonMobileArgs {
    WORD wKindID = 0;
    DWORD dwGameVersion = 0;
    WORD wBehaviorFlags = 0;
    WORD wPageTableCount = 0;
    const TCHAR* pszServerPassword = nullptr;  // the password passed to the log-on call
    const TCHAR* pszRoomPassword = nullptr;    // the one the game-server connection holds
    DWORD dwUserID = 0;
    const TCHAR* pszPassword = nullptr;  // digest kept at account log-on
    const TCHAR* pszMachineID = nullptr;
    const TCHAR* pszMobilePhone = nullptr;
};

// Build each request with its keys, leaving out the optional ones that are not given.
CMD_MB_XLogonAccounts<> MakeLogonAccounts(const tagXLogonAccountsArgs& args);
CMD_MB_XRegisterAccounts<> MakeRegisterAccounts(const tagXRegisterAccountsArgs& args);
CMD_GR_XLogonMobile<> MakeLogonMobile(const tagXLogonMobileArgs& args);

}  // namespace XQJ
