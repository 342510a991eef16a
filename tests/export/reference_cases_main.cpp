// The table of export cases through the reference: the table and the reference check each other.
#include "case_runner.h"
#include "reference.h"

int main(int argc, char** argv) { return RunCaseTable(argc, argv, &qhzarn_reference::CovQh315ZarnFunc); }
