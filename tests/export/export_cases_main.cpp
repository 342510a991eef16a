// The table of export cases through the shared library's export.
#include "QhToZarnDLL.h"
#include "case_runner.h"

int main(int argc, char** argv) { return RunCaseTable(argc, argv, &CovQh315ZarnFunc); }
