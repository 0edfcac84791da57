// Event tables: a static table of entries per class, chained to the base
// class's table, and the macros that write them. The dispatch that walks
// them is plain C++ (cmdtarget.cpp, wnd.cpp), the same on every backend.
#pragma once

#include "platform/types.h"

class CCmdTarget;
class CWnd;

typedef void (CCmdTarget::*AFX_PMSG)();

// The shape of a handler, so that the dispatch can call it back correctly.
enum AfxSig {
    AfxSig_end = 0,
    AfxSig_vv,   // void Handler()
    AfxSig_vwl,  // void Handler(UINT, LPARAM)
    AfxSig_hv,   // HCURSOR Handler()
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_COMMAND for commands and clicks
    UINT nCode;     // notification code of a command
    UINT nID;       // control or command id
    AfxSig nSig;
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// A handler of another shape, kept as AFX_PMSG; nSig tells the dispatch
// which shape to cast it back to before the call.
template <typename Handler>
inline AFX_PMSG AfxStoreHandler(Handler handler) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
    return reinterpret_cast<AFX_PMSG>(handler);
#pragma GCC diagnostic pop
}

// clang-format off: the macros write a table that is completed by the lines between them.
#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        typedef theClass ThisClass;                                                   \
        typedef baseClass TheBaseClass;                                               \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                             \
    { 0, 0, 0, AfxSig_end, nullptr }                                                  \
    }                                                                                 \
    ;                                                                                 \
    static_assert(sizeof(ThisClass) > 0);                                             \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &messageMap;                                                               \
    }

#define ON_COMMAND(id, memberFxn) {WM_COMMAND, 0, static_cast<UINT>(id), AfxSig_vv, static_cast<AFX_PMSG>(memberFxn)},

#define ON_BN_CLICKED(id, memberFxn) \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), AfxSig_vv, static_cast<AFX_PMSG>(memberFxn)},

#define ON_WM_SYSCOMMAND()            \
    {WM_SYSCOMMAND, 0, 0, AfxSig_vwl, \
     AfxStoreHandler(static_cast<void (CWnd::*)(UINT, LPARAM)>(&ThisClass::OnSysCommand))},

#define ON_WM_PAINT() \
    {WM_PAINT, 0, 0, AfxSig_vv, static_cast<AFX_PMSG>(static_cast<void (CWnd::*)()>(&ThisClass::OnPaint))},

#define ON_WM_QUERYDRAGICON() \
    {WM_QUERYDRAGICON, 0, 0, AfxSig_hv, AfxStoreHandler(static_cast<HCURSOR (CWnd::*)()>(&ThisClass::OnQueryDragIcon))},
// clang-format on
