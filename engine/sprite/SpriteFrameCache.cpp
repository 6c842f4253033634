#include "engine/sprite/SpriteFrameCache.h"

#include <tinyxml2.h>

#include "engine/renderer/Texture.h"
#include "engine/services/FileUtils.h"
#include "kernel/LvLog.h"

namespace engine {

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect, const std::string& name) {
    if (!texture) return nullptr;
    auto* f = new SpriteFrame();
    texture->retain();
    f->m_texture = texture;
    f->m_rect = rect;
    f->m_name = name;
    return f;
}

SpriteFrame::~SpriteFrame() {
    if (m_texture) m_texture->release();
}

SpriteFrameCache* SpriteFrameCache::getInstance() {
    static SpriteFrameCache cache;
    return &cache;
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plistPath) const {
    std::string full = FileUtils::getInstance()->fullPathForFilename(plistPath);
    return !full.empty() && m_loaded.count(full);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plistPath) {
    FileUtils* fu = FileUtils::getInstance();
    std::string full = fu->fullPathForFilename(plistPath);
    if (full.empty()) {
        LvLog("engine: atlas not found: \"%s\"", plistPath.c_str());
        return false;
    }
    if (m_loaded.count(full)) return true;
    std::string text = fu->getStringFromFile(full);
    tinyxml2::XMLDocument doc;
    if (text.empty() || doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        LvLog("engine: atlas \"%s\" is not XML", plistPath.c_str());
        return false;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    const char* image = root ? root->Attribute("image") : nullptr;
    if (!root || std::string(root->Name()) != "atlas" || !image || !*image) {
        LvLog("engine: atlas \"%s\" has no <atlas image=...> root", plistPath.c_str());
        return false;
    }
    std::string folder = full.substr(0, full.find_last_of('/') + 1);
    std::string imagePath = FileUtils::isAbsolutePath(image) ? std::string(image) : folder + image;
    Texture2D* texture = TextureCache::getInstance()->addImage(imagePath);
    if (!texture) return false;
    const int tw = texture->getPixelsWide(), th = texture->getPixelsHigh();
    int count = 0;
    for (const tinyxml2::XMLElement* f = root->FirstChildElement("frame"); f;
         f = f->NextSiblingElement("frame")) {
        const char* name = f->Attribute("name");
        int x = -1, y = -1, w = 0, h = 0;
        bool ok = name && *name && f->QueryIntAttribute("x", &x) == tinyxml2::XML_SUCCESS &&
                  f->QueryIntAttribute("y", &y) == tinyxml2::XML_SUCCESS &&
                  f->QueryIntAttribute("w", &w) == tinyxml2::XML_SUCCESS &&
                  f->QueryIntAttribute("h", &h) == tinyxml2::XML_SUCCESS;
        // Overflow-safe bounds check: every term is already known to be small and non-negative.
        ok = ok && x >= 0 && y >= 0 && w > 0 && h > 0 && x <= tw && y <= th && w <= tw - x && h <= th - y;
        if (!ok) {
            LvLog("engine: atlas \"%s\": frame \"%s\" skipped (bad or outside the picture)",
                  plistPath.c_str(), name ? name : "");
            continue;
        }
        SpriteFrame* frame = SpriteFrame::create(texture, Rect(x, y, w, h), name);
        addSpriteFrame(frame, name);
        frame->release();
        ++count;
    }
    if (count == 0) {
        LvLog("engine: atlas \"%s\" has no usable frame", plistPath.c_str());
        return false;
    }
    m_loaded.insert(full);
    return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    frame->retain();
    auto [it, inserted] = m_frames.try_emplace(name, frame);
    if (!inserted) {
        it->second->release();
        it->second = frame;
    }
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = m_frames.find(name);
    return it == m_frames.end() ? nullptr : it->second;
}

void SpriteFrameCache::removeAll() {
    for (auto& [name, frame] : m_frames)
        frame->release();
    m_frames.clear();
    m_loaded.clear();
}

}  // namespace engine
