// The least dialog program that does the start-up work the console must
// do: the common controls initialised, a COM apartment entered, the camera
// library DLL loaded, the same dialog template shown by one dialog
// procedure, ended by EndDialog. The start-up and end benchmark measures the
// console against it.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "device/VnxCamLib.h"

namespace {

// Keeps the library among the program's imports, so that it loads at start.
int32_t(VNX_CALL* volatile g_library)(void) = VNX_GetFlashSize;

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    return static_cast<int>(DialogBoxParamW(instance, MAKEINTRESOURCEW(102), nullptr, DialogProc, 0));
}
