// The basic types, handles and constants of the window API that the program
// names. The typedefs match the Windows headers exactly, so the win32 backend
// can include both (it includes this first, see win32/windows_api.h); the
// headless backend gives the handles its own meaning.
#pragma once

#if defined(_WINDOWS_) || defined(WM_PAINT)
#error \
    "platform/types.h must come before <windows.h>: it declares as constants the window messages that <windows.h> defines as macros"
#endif

#include <cstdint>

typedef int BOOL;
typedef unsigned int UINT;
typedef long HRESULT;

#if defined(_WIN64)
typedef unsigned long long WPARAM;
typedef long long LPARAM;
typedef long long LRESULT;
typedef long long INT_PTR;
#elif defined(_WIN32)
typedef unsigned int WPARAM;
typedef long LPARAM;
typedef long LRESULT;
typedef int INT_PTR;
#else
typedef unsigned long WPARAM;
typedef long LPARAM;
typedef long LRESULT;
typedef long INT_PTR;
#endif

struct HWND__;
struct HICON__;
struct HDC__;
struct HMENU__;
struct HINSTANCE__;
typedef HWND__* HWND;
typedef HICON__* HICON;
typedef HICON HCURSOR;
typedef HDC__* HDC;
typedef HMENU__* HMENU;
typedef HINSTANCE__* HINSTANCE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;

constexpr UINT BN_CLICKED = 0;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr UINT ID_HELP = 0xE146;

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MF_STRING = 0x00000000;
constexpr UINT MF_SEPARATOR = 0x00000800;

constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

constexpr std::uint32_t ICC_WIN95_CLASSES = 0x000000FF;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;

inline UINT LoWord(WPARAM value) { return static_cast<UINT>(value & 0xFFFF); }
inline UINT HiWord(WPARAM value) { return static_cast<UINT>((value >> 16) & 0xFFFF); }
inline WPARAM MakeWParam(UINT low, UINT high) { return static_cast<WPARAM>((low & 0xFFFF) | ((high & 0xFFFF) << 16)); }

// A rectangle in pixels, as GetClientRect gives it.
struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};
