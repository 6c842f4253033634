// Builds node trees from layout files: our own XML text format (read with TinyXML-2), found by the
// path a screen names, ".csb" paths included. The format is described in res/README.md.
//
// A missing or malformed file logs a clear error and answers nullptr. Within a file, an attribute
// that does not parse is logged and ignored, a picture that is missing is logged and leaves the
// widget without it, and an unknown element is logged and built as a plain node so that the names
// below it can still be found.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class Node;

class LayoutLoader {
public:
    // Autoreleased root node of the file, or nullptr.
    static Node* createNode(const std::string& path);
    // The same from text; origin names the text in log lines.
    static Node* createNodeFromString(std::string_view xml, const std::string& origin = "<string>");

    // Deepest nesting accepted (deeper elements are logged and dropped).
    static constexpr int kMaxDepth = 64;
};

}  // namespace engine
