// Linked into the sanitizer build of the unit tests only. The sanitizers read these defaults
// first and ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS after them (so the environment can
// still add or override), which makes every run of the binary the same: under ctest, during
// test discovery at build time, by hand or in a debugger. Any report ends the test process
// with a failure; the framework's known reports are listed, with the reason each one is not
// ours, in the suppression files next to this one.
#ifndef SONVIRA_SOURCE_DIR
 #error "SONVIRA_SOURCE_DIR must name the source tree (tests/CMakeLists.txt defines it)"
#endif

#define SONVIRA_SUPPRESSIONS(file) "suppressions=\"" SONVIRA_SOURCE_DIR "/tests/sanitizers/" file "\""

extern "C"
{
__attribute__ ((used, visibility ("default"))) const char* __asan_default_options()
{
    // Leaks are checked at exit (LeakSanitizer); initialisation-order bugs between translation
    // units and use of a returned function's stack are caught too.
    return "detect_leaks=1:check_initialization_order=1:strict_init_order=1:"
           "detect_stack_use_after_return=1";
}

__attribute__ ((used, visibility ("default"))) const char* __lsan_default_options()
{
    return SONVIRA_SUPPRESSIONS ("lsan.supp");
}

__attribute__ ((used, visibility ("default"))) const char* __ubsan_default_options()
{
    // UBSan checks are compiled recoverable (suppressions work only for those), so halting is
    // decided here: the first report that is not suppressed ends the process.
    return "halt_on_error=1:print_stacktrace=1:report_error_type=1:" SONVIRA_SUPPRESSIONS ("ubsan.supp");
}
}
