// The engine's base object: an intrusive reference count with retain/release, and an autorelease
// pool that the Director drains once per frame.
//
// A Ref starts with a count of 1 (owned by whoever made it). autorelease() hands that ownership to
// the current pool: the object lives at least until the end of the frame, and is released then
// unless somebody retained it meanwhile. Containers in the engine (a node's children, a running
// action, a scheduled callback's target) retain what they hold and release it when they let go.
//
// retain/release are atomic, so a Ref may be handed between threads (the notification center posts
// buffers from worker threads); the pool itself is locked, but draining happens on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace engine {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain();
    // Drops one reference; deletes the object when none is left.
    void release();
    // Queues one release for the end of the current frame; returns this for chaining.
    Ref* autorelease();

    unsigned int getReferenceCount() const { return m_refCount.load(std::memory_order_acquire); }

protected:
    Ref() = default;
    virtual ~Ref();

private:
    std::atomic<unsigned int> m_refCount{1};
};

// The pool of pending releases. One pool per process; the Director calls drain() after each frame.
class AutoreleasePool {
public:
    static AutoreleasePool* getInstance();

    void addObject(Ref* object);
    // Releases every object queued so far (objects queued while draining wait for the next drain).
    void drain();
    bool contains(const Ref* object) const;
    std::size_t size() const;

private:
    AutoreleasePool() = default;
    mutable std::mutex m_mutex;
    std::vector<Ref*> m_objects;
};

// A retaining smart pointer for engine objects: RefPtr<Node> p = Node::create();
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : m_ptr(p) {  // NOLINT: implicit by design, like a raw pointer
        if (m_ptr) m_ptr->retain();
    }
    RefPtr(const RefPtr& o) : RefPtr(o.m_ptr) {}
    RefPtr(RefPtr&& o) noexcept : m_ptr(o.m_ptr) { o.m_ptr = nullptr; }
    ~RefPtr() {
        if (m_ptr) m_ptr->release();
    }
    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(m_ptr, o.m_ptr);
        return *this;
    }
    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    void reset() { *this = RefPtr(); }

private:
    T* m_ptr = nullptr;
};

}  // namespace engine
