/* The decorated name under which QhToZarnDLL.dll exports CovQh315ZarnFunc, as hosts bind to it.
 * The decoration spells the pointer parameters differently on 64-bit Windows (PEAD) and on
 * 32-bit Windows (PAD). */
#ifndef QHZARN_EXPORT_NAME_H
#define QHZARN_EXPORT_NAME_H

#if defined(_WIN64)
#define QHZARN_DECORATED_EXPORT "?CovQh315ZarnFunc@@YAXPEAD0HH@Z"
#else
#define QHZARN_DECORATED_EXPORT "?CovQh315ZarnFunc@@YAXPAD0HH@Z"
#endif

#endif
