// The typed requests: text conversions for their keys and the builders that fill them.
#include "codec/TypedMessages.h"

#include <vector>

#include "kernel/TextConvert.h"
#include "kernel/WideString.h"

namespace XQJ {

namespace text {

xvalue CodePageText(const TCHAR* pszText, std::size_t nBufferSize) {
    if (nBufferSize == 0) nBufferSize = 1;
    std::vector<char> buffer(nBufferSize, 0);
    if (pszText != nullptr && nBufferSize > 1)
        TChar2Char(pszText, buffer.data(), static_cast<int>(nBufferSize - 1));
    return xvalue(buffer.data());
}

xvalue CodePageText(const TCHAR* pszText) {
    if (pszText == nullptr) return xvalue("");
    int nNeeded = TChar2Char(pszText, nullptr, 0);
    return CodePageText(pszText, static_cast<std::size_t>(nNeeded < 0 ? 0 : nNeeded) + 1);
}

xvalue WideFromCodePage(const char* pszText, std::size_t nUnits) {
    if (nUnits == 0) nUnits = 1;
    std::vector<TCHAR> buffer(nUnits, 0);
    if (pszText != nullptr && nUnits > 1) Char2TChar(pszText, buffer.data(), static_cast<int>(nUnits - 1));
    return xvalue(buffer.data());
}

}  // namespace text

CMD_MB_XLogonAccounts<> MakeLogonAccounts(const tagXLogonAccountsArgs& args) {
    auto message = CMD_MB_XLogonAccounts<>::create();
    message.set_version(XCLIENT_VERSION);
    message.set_device_type(XDEVICE_TYPE);
    message.set_module_id(args.wModuleID);
    message.set_accounts(args.pszAccounts);
    message.set_password(args.pszPassword);
    message.set_machine_id(args.pszMachineID);
    message.set_app_id(args.pszAppID);
    if (text::Given(args.pszMobilePhone)) message.set_mobile_phone(args.pszMobilePhone);
    if (text::Given(args.pszPlatformID)) message.set_platform_id(args.pszPlatformID);
    if (text::Given(args.pszSMSCode)) message.set_sms_code(args.pszSMSCode);
    message.set_client_gid(args.pszClientGID);
    return message;
}

CMD_MB_XRegisterAccounts<> MakeRegisterAccounts(const tagXRegisterAccountsArgs& args) {
    auto message = CMD_MB_XRegisterAccounts<>::create();
    message.set_version(XCLIENT_VERSION);
    message.set_device_type(XDEVICE_TYPE);
    message.set_module_id(args.wModuleID);
    message.set_accounts(args.pszAccounts);
    message.set_nick_name(args.pszNickName);
    message.set_logon_password(args.pszLogonPassword);
    if (text::Given(args.pszWeChatID)) message.set_wechat_id(args.pszWeChatID);
    message.set_app_id(args.pszAppID);
    message.set_bank_password(args.pszBankPassword);
    if (args.wFaceID != 0) message.set_face_id(args.wFaceID);
    if (args.cbGender != 0) message.set_gender(args.cbGender);
    message.set_machine_id(args.pszMachineID);
    if (text::Given(args.pszMobilePhone)) message.set_mobile_phone(args.pszMobilePhone);
    if (text::Given(args.pszSMSCode)) message.set_sms_code(args.pszSMSCode);
    if (text::Given(args.pszPlatformID)) message.set_platform_id(args.pszPlatformID);
    if (text::Given(args.pszTextSP)) message.set_text_sp(args.pszTextSP);
    if (text::Given(args.pszTextCP)) message.set_text_cp(args.pszTextCP);
    if (text::Given(args.pszHeadImageUrl)) message.set_head_image_url(args.pszHeadImageUrl);
    message.set_client_gid(args.pszClientGID);
    return message;
}

CMD_GR_XLogonMobile<> MakeLogonMobile(const tagXLogonMobileArgs& args) {
    auto message = CMD_GR_XLogonMobile<>::create();
    message.set_kind_id(args.wKindID);
    message.set_game_version(args.dwGameVersion);
    message.set_device_type(XDEVICE_TYPE);
    if (args.wBehaviorFlags != 0) message.set_behavior_flags(args.wBehaviorFlags);
    if (args.wPageTableCount != 0) message.set_page_table_count(args.wPageTableCount);
    if (text::Given(args.pszServerPassword)) message.set_server_password(args.pszServerPassword);
    if (args.pszRoomPassword != nullptr && lstrlenW(args.pszRoomPassword) > 1)
        message.set_room_password(args.pszRoomPassword);
    message.set_user_id(args.dwUserID);
    message.set_password(args.pszPassword);
    message.set_machine_id(args.pszMachineID);
    if (text::Given(args.pszMobilePhone)) message.set_mobile_phone(args.pszMobilePhone);
    return message;
}

}  // namespace XQJ
