// Time: Sleep, tick counts, the system and local time, and FILETIME/SYSTEMTIME
// conversion. Everything here reads the one process clock of platform/clock.h, so that a
// test's virtual clock drives it all.
#pragma once

#include "win/types.h"

struct TIME_ZONE_INFORMATION;

extern "C" {

// Under the virtual clock Sleep advances virtual time at once and runs the actors due.
void WINAPI Sleep(DWORD milliseconds);
DWORD WINAPI SleepEx(DWORD milliseconds, BOOL alertable);
// Milliseconds since the clock started; wraps at 2^32 (about 49.7 days).
DWORD WINAPI GetTickCount();
ULONGLONG WINAPI GetTickCount64();
void WINAPI GetSystemTime(LPSYSTEMTIME time);
void WINAPI GetLocalTime(LPSYSTEMTIME time);
void WINAPI GetSystemTimeAsFileTime(LPFILETIME time);
// FALSE (ERROR_INVALID_PARAMETER) for a field out of range; wDayOfWeek is ignored.
BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
// Fills wDayOfWeek too. FALSE for times past the year 30827.
BOOL WINAPI FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
// -1, 0 or 1.
LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b);
// Counter in microseconds (frequency 1,000,000), from the same clock.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);

}  // extern "C"
