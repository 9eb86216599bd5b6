#ifndef KORVANE_ZQ4_EXPORT_H
#define KORVANE_ZQ4_EXPORT_H

/* The one place that decides how libzq4 exports its interface. The library is built with
   hidden visibility; only what carries ZQ4_API is exported. The flat functions are stdcall on
   Windows (which matters on 32-bit only); there zq4.dll also exports each under its
   decorated name, _initialize@8 and so on (sdk/api/zq4_x86.def). */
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
