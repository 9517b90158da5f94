// The Windows loader's entry for the library: attach and detach need nothing, so it
// only reports success.  The library is linked without the C runtime's start-up code,
// so it imports nothing but the C runtime's functions it calls.
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
