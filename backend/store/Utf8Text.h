// The store's texts (UTF-16, as the wire carries them) as UTF-8 and back: what PostgreSQL keeps
// and what a terminal shows and types. A surrogate without its partner becomes U+FFFD, and so
// does each malformed UTF-8 sequence (a stray continuation byte, an overlong or cut-off form, a
// surrogate's own form, a code above U+10FFFF), so that every text comes through whole.
#pragma once

#include <string>
#include <string_view>

namespace backend {

std::string Utf8Of(std::u16string_view text);
std::u16string Utf16Of(std::string_view bytes);

}  // namespace backend
