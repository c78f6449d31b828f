# Sourced, with the repository as the current folder, by what runs the AddressSanitizer tree's
# tests (tools/sanitize.sh, tools/busy-test.sh): the options its runtimes run with.
#
# The first report fails the test. Leaks are checked; the GL tests' driver (Mesa's llvmpipe)
# keeps blocks to the end of the process, which tools/lsan.supp leaves out.
# intercept_tls_get_addr=0: GCC 12's runtime records a bogus dynamic TLS block for one of the GL
# driver's modules when the test runs under CTest (its DTLS 16 at 0x13ec-0x18000024ee), and the
# exit-time leak check then dies reading it ("Tracer caught signal 11" after a passing GL test).
# Dynamic TLS blocks are ordinary heap blocks to it without the interception.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
# The path is quoted for the runtimes' parser, which splits at spaces and colons.
export LSAN_OPTIONS="suppressions='$(pwd)/tools/lsan.supp':print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
