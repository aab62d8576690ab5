#ifndef BASETOOLS_CHECKEDBUILD_H
#define BASETOOLS_CHECKEDBUILD_H

// ROBOT_THREAD_CHECKED is 1 in a build under the thread checker, whichever
// compiler made it: gcc names the checker with __SANITIZE_THREAD__, clang
// only through __has_feature.
#if defined(__SANITIZE_THREAD__)
#define ROBOT_THREAD_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ROBOT_THREAD_CHECKED 1
#endif
#endif

#endif
