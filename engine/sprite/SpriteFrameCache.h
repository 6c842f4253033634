// Sprite frames: named rectangles of a texture, loaded from atlas files.
//
// Atlas file ("name.plist"), XML:
//   <atlas image="name.png">
//     <frame name="frame.png" x="0" y="0" w="64" h="64"/>
//   </atlas>
// The image path is relative to the atlas file's folder; frames are in pixels, origin top-left,
// and must lie inside the image (frames that do not are skipped and logged).
#pragma once

#include <map>
#include <set>
#include <string>

#include "engine/Ref.h"
#include "engine/base/Types.h"

namespace engine {

class Texture2D;

class SpriteFrame : public Ref {
public:
    // Not autoreleased: the caller owns the reference.
    static SpriteFrame* create(Texture2D* texture, const Rect& rectInPixels, const std::string& name = {});
    Texture2D* getTexture() const { return m_texture; }
    const Rect& getRect() const { return m_rect; }
    Size getOriginalSize() const { return m_rect.size; }
    const std::string& getName() const { return m_name; }

private:
    SpriteFrame() = default;
    ~SpriteFrame() override;
    Texture2D* m_texture = nullptr;
    Rect m_rect;
    std::string m_name;
};

class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();

    // Loads every frame of the atlas (found through the search paths); false (logged) when the file
    // or its picture is missing or malformed. Loading the same atlas again does nothing.
    bool addSpriteFramesWithFile(const std::string& plistPath);
    bool isSpriteFramesWithFileLoaded(const std::string& plistPath) const;
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // nullptr when no loaded atlas has the frame (quiet: callers fall back to files).
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    void removeAll();
    std::size_t size() const { return m_frames.size(); }

private:
    SpriteFrameCache() = default;
    std::map<std::string, SpriteFrame*> m_frames;
    std::set<std::string> m_loaded;
};

}  // namespace engine
