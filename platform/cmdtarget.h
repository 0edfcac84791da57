// The root of every class with an event table.
#pragma once

#include "platform/message_map.h"

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // Runs the handler of the command (id, notification code) that this
    // object's event table, or a base class's, names. False when none does.
    virtual BOOL OnCmdMsg(UINT id, UINT code);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // The first entry for the message (and, for commands, its id and code)
    // in this class's table or its bases', or nullptr.
    const AFX_MSGMAP_ENTRY* FindEntry(UINT message, UINT code, UINT id) const;
};
