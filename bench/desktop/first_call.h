#pragma once

// Start-up benchmark builds only: prints "first-call <ns>" (CLOCK_MONOTONIC)
// to stderr when the page's first call reaches the program, and
// "first-answer <ns>" when that call has been answered.
void report_first_call();
void report_first_answer();
