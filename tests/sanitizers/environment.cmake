# Read by ctest before it runs the sanitizer build's tests: the options reach every test
# program and every program a test starts (emulator, kelmotctl, pyftpdlib is not
# instrumented). Options already in the caller's environment come last, so they win.
set(ENV{ASAN_OPTIONS}
    "detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:$ENV{ASAN_OPTIONS}")
set(ENV{LSAN_OPTIONS} "suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:$ENV{LSAN_OPTIONS}")
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1:$ENV{UBSAN_OPTIONS}")
# The thread build: a race is a failure of the test that shows it, and its exit status
# says so even where the program would have exited 0.
set(ENV{TSAN_OPTIONS} "halt_on_error=1:exitcode=66:second_deadlock_stack=1:$ENV{TSAN_OPTIONS}")
