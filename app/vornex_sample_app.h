// The application object: its InitInstance runs the whole program.
#pragma once

#include "platform/platform.h"

class CVornex_SampleApp : public CWinApp {
public:
    CVornex_SampleApp();
    ~CVornex_SampleApp() override;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CVornex_SampleApp theApp;
