/* QhToZarnDLL: converts Qh315 text to Zarn text.
 *
 * void CovQh315ZarnFunc(char* source, char* target, int targetSize, int mode);
 *
 * source      zero-terminated Qh315 text; only read, except that in mode 0 it may be the target
 *             itself (the text is stripped in place, then converted from a copy).
 * target      receives the Zarn text. It must hold 4 x L + 1 bytes for a source of L bytes, and
 *             in mode 0 also targetSize bytes.
 * targetSize  mode 0: the number of target bytes cleared to zero before the conversion, so the
 *             result is zero-terminated when it is shorter; 0 or a negative value clears nothing.
 *             Ignored in every other mode.
 * mode        0: remove every passage from A1 BC through the next A1 BD (of two opening brackets
 *             before a closing one, the later starts the passage), then convert;
 *             any other value: convert the whole text into the target as it stands (nothing is
 *             cleared, so hand in a zero-filled target to get a terminated result); source and
 *             target must not overlap.
 *
 * Nothing is returned or reported. A null source or target makes the call do nothing.
 * This is a C++ declaration: on Windows the function is exported as
 * "?CovQh315ZarnFunc@@YAXPAD0HH@Z" (32-bit) or "?CovQh315ZarnFunc@@YAXPEAD0HH@Z" (64-bit) with the
 * cdecl convention. Hosts built by MSVC-compatible compilers link lib/QhToZarnDLL.lib, MinGW hosts
 * lib/libQhToZarnDLL.dll.a; both import libraries bind this declaration to that name.
 */
#ifndef QHTOZARNDLL_H
#define QHTOZARNDLL_H

#if defined(_WIN32)
#define QHTOZARN_CALL __cdecl
#if defined(QHTOZARN_BUILDING_EXPORT)
#define QHTOZARN_EXPORT
#else
#define QHTOZARN_EXPORT __declspec(dllimport)
#endif
#else
#define QHTOZARN_CALL
#define QHTOZARN_EXPORT __attribute__((visibility("default")))
#endif

QHTOZARN_EXPORT void QHTOZARN_CALL CovQh315ZarnFunc(char* source, char* target, int targetSize, int mode);

#endif
