// The flags of the text cases: each line's flags field is one of these, passed to qhzarn_convert.
#pragma once

#include "qhzarn/qhzarn_c.h"

namespace qhzarn_test {

inline constexpr unsigned kTextCaseFlags[] = {0, QHZARN_STRIP, QHZARN_STRIP_EXACT};

}  // namespace qhzarn_test
