#ifndef KORVANE_ZQ4_EXPORT_H
#define KORVANE_ZQ4_EXPORT_H

/* The one place that decides how libzq4 exports its interface. The library is built with
   hidden visibility; only what carries ZQ4_API is exported. */
#if defined(_WIN32)
#if defined(ZQ4_BUILDING_LIBRARY)
#define ZQ4_API __declspec(dllexport)
#else
#define ZQ4_API __declspec(dllimport)
#endif
#define ZQ4_CALL __stdcall
#else
#define ZQ4_API __attribute__((visibility("default")))
#define ZQ4_CALL
#endif

#endif
