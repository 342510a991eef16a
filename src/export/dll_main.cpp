// Module entry. The library has nothing to set up or tear down: its tables are constant data of
// the image, so process and thread attach and detach are all answered with success.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
