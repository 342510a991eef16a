# Runs one libFuzzer binary for a bounded time on a fresh copy of its seed corpus (the seeds in
# the tree stay as they are) and fails when it stops on a crash or a mismatch.
#
#   cmake -D FUZZER=... -D SEEDS=... -D WORK=... -D DICTIONARY=... -D SECONDS=... -D MAX_LENGTH=...
#         -P run_fuzzer.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")
file(GLOB seeds "${SEEDS}/*")
file(COPY ${seeds} DESTINATION "${WORK}/corpus")

execute_process(
    COMMAND "${FUZZER}"
        -max_total_time=${SECONDS}
        -max_len=${MAX_LENGTH}
        -dict=${DICTIONARY}
        -print_final_stats=1
        -artifact_prefix=${WORK}/artifacts/
        "${WORK}/corpus"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} stopped with ${result}; the input is in ${WORK}/artifacts")
endif()
