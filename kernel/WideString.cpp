#include "kernel/WideString.h"

namespace {

constexpr TCHAR FoldCase(TCHAR c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<TCHAR>(c + (u'a' - u'A')) : c;
}

}  // namespace

int lstrlenW(const TCHAR* s) {
    if (s == nullptr) return 0;
    const TCHAR* p = s;
    while (*p != 0)
        ++p;
    return static_cast<int>(p - s);
}

TCHAR* lstrcpyW(TCHAR* d, const TCHAR* s) {
    TCHAR* p = d;
    while ((*p++ = *s++) != 0) {
    }
    return d;
}

TCHAR* lstrncpyW(TCHAR* d, const TCHAR* s, int n) {
    for (int i = 0; i < n; ++i) {
        d[i] = s[i];
        if (s[i] == 0) {
            if (i + 1 < n) d[i + 1] = 0;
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
    for (int i = 0; i < n && s[i] != 0; ++i)
        *p++ = s[i];
    *p = 0;
    return d;
}

int lstrcmpW(const TCHAR* a, const TCHAR* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    if (*a == *b) return 0;
    return *a < *b ? -1 : 1;
}

int lstrncmpW(const TCHAR* a, const TCHAR* b, int n) {
    if (n <= 0) return 0;
    while (--n > 0 && *a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int>(*a) - static_cast<int>(*b);
}

int lstricmpW(const TCHAR* a, const TCHAR* b) {
    while (*a != 0 && FoldCase(*a) == FoldCase(*b)) {
        ++a;
        ++b;
    }
    return static_cast<int>(FoldCase(*a)) - static_cast<int>(FoldCase(*b));
}

int lstrnicmpW(const TCHAR* a, const TCHAR* b, int n) {
    if (n <= 0) return 0;
    while (--n > 0 && *a != 0 && FoldCase(*a) == FoldCase(*b)) {
        ++a;
        ++b;
    }
    return static_cast<int>(FoldCase(*a)) - static_cast<int>(FoldCase(*b));
}

const TCHAR* strchrW(const TCHAR* s, TCHAR c) {
    for (;; ++s) {
        if (*s == c) return s;
        if (*s == 0) return nullptr;
    }
}

TCHAR* strchrW(TCHAR* s, TCHAR c) {
    return const_cast<TCHAR*>(strchrW(static_cast<const TCHAR*>(s), c));
}

const TCHAR* strrchrW(const TCHAR* s, TCHAR c) {
    const TCHAR* last = nullptr;
    for (;; ++s) {
        if (*s == c) last = s;
        if (*s == 0) return last;
    }
}

TCHAR* strrchrW(TCHAR* s, TCHAR c) {
    return const_cast<TCHAR*>(strrchrW(static_cast<const TCHAR*>(s), c));
}

const TCHAR* strstrW(const TCHAR* s, const TCHAR* t) {
    if (*t == 0) return s;
    for (; *s != 0; ++s) {
        const TCHAR* p = s;
        const TCHAR* q = t;
        while (*q != 0 && *p == *q) {
            ++p;
            ++q;
        }
        if (*q == 0) return s;
    }
    return nullptr;
}

TCHAR* strstrW(TCHAR* s, const TCHAR* t) {
    return const_cast<TCHAR*>(strstrW(static_cast<const TCHAR*>(s), t));
}
