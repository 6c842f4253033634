// Conversions between the 16-bit text of the wire (TCHAR), the two-byte code page 936 and UTF-8.
//
// Every conversion reads a zero-terminated source (or at most nSrcLength units/bytes of it when that
// is not negative, for fixed wire arrays that may lack a terminator), writes at most nDstSize
// units/bytes, adds a terminator only when room is left, and returns the number of units/bytes it
// wrote, the terminator not counted. With no destination or a size of 0 it only counts and returns
// what the whole conversion would need (again without the terminator). No character is ever split
// at the destination size: conversion stops before the first one that does not fit.
#pragma once

#include "kernel/KernelTypes.h"

// 16-bit text -> code page bytes: a unit up to 0x7F is one byte, any other two bytes (high first);
// a unit the code page does not have becomes the two bytes 0x3F 0x3F.
int TChar2Char(const TCHAR* pszSrc, char* pszDst, int nDstSize, int nSrcLength = -1);

// Code page bytes -> 16-bit text: a byte below 0x80 is one unit, a byte of 0x80 or more starts a
// two-byte code; a code the table does not have (or a lead byte the text ends after) becomes "?".
// The result counts characters, not bytes.
int Char2TChar(const char* pszSrc, TCHAR* pszDst, int nDstSize, int nSrcLength = -1);

// 16-bit text -> UTF-8, one unit at a time (a surrogate unit becomes its own three-byte form).
// The escape unit 0x0001 followed by a well-formed packed four-, five- or six-byte sequence is
// expanded to those bytes; any other 0x0001 becomes the byte 0x01.
int TChar2Utf8(const TCHAR* pszSrc, char* pszDst, int nDstSize, int nSrcLength = -1);

// UTF-8 -> 16-bit text. Sequences of four to six bytes, which do not fit one unit, are carried as
// the unit 0x0001 followed by their bytes packed two to a unit, first byte in the high half (a
// five-byte sequence's last unit has 0 in its low half). Stops at the first malformed sequence;
// what came before it stays and is terminated.
int Utf8_2TChar(const char* pszSrc, TCHAR* pszDst, int nDstSize, int nSrcLength = -1);
