#pragma once
// Marks what the plug-in module exports to code built against the framework.
#if defined(_WIN32)
#define QV_API __declspec(dllexport)
#else
#define QV_API __attribute__((visibility("default")))
#endif
