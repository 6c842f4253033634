#include "kernel/WideString.h"

#include "kernel/UnalignedUnit.h"

// Every unit is loaded and stored at any alignment: the texts are often TCHAR arrays inside packed
// wire records, at odd offsets.
namespace {

constexpr TCHAR FoldCase(TCHAR c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<TCHAR>(c + (u'a' - u'A')) : c;
}

TCHAR At(const TCHAR* s, int i = 0) {
    return LoadUnit(s + i);
}

}  // namespace

int lstrlenW(const TCHAR* s) {
    if (s == nullptr) return 0;
    int n = 0;
    while (At(s, n) != 0)
        ++n;
    return n;
}

TCHAR* lstrcpyW(TCHAR* d, const TCHAR* s) {
    for (int i = 0;; ++i) {
        const TCHAR c = At(s, i);
        StoreUnit(d + i, c);
        if (c == 0) break;
    }
    return d;
}

TCHAR* lstrncpyW(TCHAR* d, const TCHAR* s, int n) {
    for (int i = 0; i < n; ++i) {
        const TCHAR c = At(s, i);
        StoreUnit(d + i, c);
        if (c == 0) {
            if (i + 1 < n) StoreUnit(d + i + 1, TCHAR{0});
            break;
        }
    }
    return d;
}

TCHAR* lstrcatW(TCHAR* d, const TCHAR* s) {
    lstrcpyW(d + lstrlenW(d), s);
    return d;
}

TCHAR* lstrncatW(TCHAR* d, const TCHAR* s, int n) {
    TCHAR* p = d + lstrlenW(d);
    for (int i = 0; i < n && At(s, i) != 0; ++i)
        StoreUnit(p++, At(s, i));
    StoreUnit(p, TCHAR{0});
    return d;
}

int lstrcmpW(const TCHAR* a, const TCHAR* b) {
    while (At(a) != 0 && At(a) == At(b)) {
        ++a;
        ++b;
    }
    if (At(a) == At(b)) return 0;
    return At(a) < At(b) ? -1 : 1;
}

int lstrncmpW(const TCHAR* a, const TCHAR* b, int n) {
    if (n <= 0) return 0;
    while (--n > 0 && At(a) != 0 && At(a) == At(b)) {
        ++a;
        ++b;
    }
    return static_cast<int>(At(a)) - static_cast<int>(At(b));
}

int lstricmpW(const TCHAR* a, const TCHAR* b) {
    while (At(a) != 0 && FoldCase(At(a)) == FoldCase(At(b))) {
        ++a;
        ++b;
    }
    return static_cast<int>(FoldCase(At(a))) - static_cast<int>(FoldCase(At(b)));
}

int lstrnicmpW(const TCHAR* a, const TCHAR* b, int n) {
    if (n <= 0) return 0;
    while (--n > 0 && At(a) != 0 && FoldCase(At(a)) == FoldCase(At(b))) {
        ++a;
        ++b;
    }
    return static_cast<int>(FoldCase(At(a))) - static_cast<int>(FoldCase(At(b)));
}

const TCHAR* strchrW(const TCHAR* s, TCHAR c) {
    for (;; ++s) {
        if (At(s) == c) return s;
        if (At(s) == 0) return nullptr;
    }
}

TCHAR* strchrW(TCHAR* s, TCHAR c) {
    return const_cast<TCHAR*>(strchrW(static_cast<const TCHAR*>(s), c));
}

const TCHAR* strrchrW(const TCHAR* s, TCHAR c) {
    const TCHAR* last = nullptr;
    for (;; ++s) {
        if (At(s) == c) last = s;
        if (At(s) == 0) return last;
    }
}

TCHAR* strrchrW(TCHAR* s, TCHAR c) {
    return const_cast<TCHAR*>(strrchrW(static_cast<const TCHAR*>(s), c));
}

const TCHAR* strstrW(const TCHAR* s, const TCHAR* t) {
    if (At(t) == 0) return s;
    for (; At(s) != 0; ++s) {
        const TCHAR* p = s;
        const TCHAR* q = t;
        while (At(q) != 0 && At(p) == At(q)) {
            ++p;
            ++q;
        }
        if (At(q) == 0) return s;
    }
    return nullptr;
}

TCHAR* strstrW(TCHAR* s, const TCHAR* t) {
    return const_cast<TCHAR*>(strstrW(static_cast<const TCHAR*>(s), t));
}
