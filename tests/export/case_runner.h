// Runs the table of export cases against one implementation of the export, one test per case.
#pragma once

// The export's signature: CovQh315ZarnFunc(source, target, targetSize, mode).
using ExportFunction = void (*)(char*, char*, int, int);

// Usage: <program> [gtest flags] <case file>. Returns the GoogleTest exit code, or 2 when the
// case file cannot be read or holds no case.
int RunCaseTable(int argc, char** argv, ExportFunction convert);
