// Where a wrapped text label breaks its lines. SDL_ttf breaks only at spaces (and mid-word when a
// word is too long), which is wrong for Chinese: a paragraph with one space in it would break at
// that space however short the line becomes. Here a line may break at a space or between any two
// characters next to a CJK character, except before closing punctuation (，。）…) and after
// opening punctuation (（“《…); Latin words stay whole unless one alone is wider than the line.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

// The width, in pixels, of a run of UTF-8 text as the font draws it.
using TextMeasure = std::function<int(std::string_view)>;

// The text with a '\n' at every place a line of at most nWidth pixels must end; the spaces at a
// break are dropped, the '\n' already in the text are kept. nWidth <= 0 leaves the text as it is.
std::string BreakLines(const std::string& strText, int nWidth, const TextMeasure& measure);

}  // namespace engine
