// Utilities on zero-terminated 16-bit text (TCHAR), the counterparts of the C string functions that
// every wire record and display text of the system goes through.
#pragma once

#include "kernel/KernelTypes.h"

// Units before the terminator (0 for a null pointer).
int lstrlenW(const TCHAR* s);

// Copies s with its terminator; returns d.
TCHAR* lstrcpyW(TCHAR* d, const TCHAR* s);

// Copies at most n units. After copying the terminator it writes one more zero unit when any of the
// n remain, then stops. A source of n or more units leaves d unterminated, as the system always did:
// callers that need a terminated copy terminate the last unit themselves. Returns d.
TCHAR* lstrncpyW(TCHAR* d, const TCHAR* s, int n);

// Appends s to d; returns d.
TCHAR* lstrcatW(TCHAR* d, const TCHAR* s);

// Appends at most n units of s to d and always terminates (d needs room for n + 1 more units).
TCHAR* lstrncatW(TCHAR* d, const TCHAR* s, int n);

// -1, 0 or 1 by the first differing unit, compared as unsigned.
int lstrcmpW(const TCHAR* a, const TCHAR* b);

// Compares at most n units; the difference of the units where it stopped (0 when n is 0).
int lstrncmpW(const TCHAR* a, const TCHAR* b, int n);

// Like lstrncmpW over the whole text after folding A-Z to a-z (only those 26 letters); the
// difference of the folded units where it stopped.
int lstricmpW(const TCHAR* a, const TCHAR* b);

// The same for at most n units (0 when n is 0).
int lstrnicmpW(const TCHAR* a, const TCHAR* b, int n);

// First unit equal to c, or null; c == 0 finds the terminator.
const TCHAR* strchrW(const TCHAR* s, TCHAR c);
TCHAR* strchrW(TCHAR* s, TCHAR c);

// Last unit equal to c, or null; c == 0 finds the terminator.
const TCHAR* strrchrW(const TCHAR* s, TCHAR c);
TCHAR* strrchrW(TCHAR* s, TCHAR c);

// First occurrence of t in s, or null; an empty t gives s.
const TCHAR* strstrW(const TCHAR* s, const TCHAR* t);
TCHAR* strstrW(TCHAR* s, const TCHAR* t);
