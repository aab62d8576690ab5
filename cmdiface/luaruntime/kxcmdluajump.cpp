// The Lua library's error jump under the thread checker.
//
// The Lua library raises an error with _longjmp, which the thread checker
// does not intercept (it does longjmp). An error raised by one of our
// built-ins jumps over its checked frame, and the checker's shadow stack
// keeps that frame: it grew by one frame an error, and the checker stored an
// ever deeper call stack for every allocation after it (a program that made a
// hundred thousand refused writes took more than 20 GB). Taking the library's
// _longjmp here sends it through the checker's longjmp, which unwinds its
// stack to the matching _setjmp. A buffer that _setjmp filled holds no signal
// mask, so longjmp restores none: the jump is the same.

#include <setjmp.h>

#include "basetools/checkedbuild.h"

#ifdef ROBOT_THREAD_CHECKED
extern "C" void _longjmp(struct __jmp_buf_tag env[1], int value) { longjmp(env, value); }
#endif
