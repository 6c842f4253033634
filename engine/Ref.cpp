#include "engine/Ref.h"

#include <algorithm>
#include <cassert>

namespace engine {

Ref::~Ref() = default;

void Ref::retain() {
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void Ref::release() {
    const unsigned int before = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0 && "release of a Ref with no references");
    if (before == 1) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::getInstance()->addObject(this);
    return this;
}

AutoreleasePool* AutoreleasePool::getInstance() {
    static AutoreleasePool pool;
    return &pool;
}

void AutoreleasePool::addObject(Ref* object) {
    if (!object) return;
    std::lock_guard lock(m_mutex);
    m_objects.push_back(object);
}

void AutoreleasePool::drain() {
    std::vector<Ref*> pending;
    {
        std::lock_guard lock(m_mutex);
        pending.swap(m_objects);
    }
    // A destructor run here may autorelease more objects; they go into the fresh list.
    for (Ref* object : pending)
        object->release();
}

bool AutoreleasePool::contains(const Ref* object) const {
    std::lock_guard lock(m_mutex);
    return std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

std::size_t AutoreleasePool::size() const {
    std::lock_guard lock(m_mutex);
    return m_objects.size();
}

}  // namespace engine
